-- Strawmill's class server: the tables, roles and row-level security for
-- the answers and games that the school's machines send.
--
-- Apply it as a superuser, to the database the machines' service names:
--     psql -v ON_ERROR_STOP=1 -d strawmill -f schema.sql
-- It runs in one transaction, and applying it again changes nothing.
--
-- Roles (none of them can log in; give login roles membership):
--   strawmill_machine  may only INSERT answers and games, and read nothing;
--                      the server, not the machine, notes which login sent
--                      a row and when it arrived
--   strawmill_teacher  may only SELECT, and only the rows of the classes
--                      that strawmill.class_teachers gives it; may hide a
--                      machine's rows from their own view
--   strawmill_owner    owns the tables; it too is held to the policies
--                      (FORCE), and may only keep the summaries up to date
--
-- One login per machine (its client certificate's name), then the limits:
--   CREATE ROLE pc_2b_01 LOGIN IN ROLE strawmill_machine;
--   CREATE ROLE ms_rossi LOGIN IN ROLE strawmill_teacher;
--   CALL strawmill.limit_logins();
--   INSERT INTO strawmill.class_teachers (teacher, class) VALUES ('ms_rossi', '2B');

BEGIN;

DO $roles$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'strawmill_owner') THEN
        CREATE ROLE strawmill_owner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'strawmill_machine') THEN
        CREATE ROLE strawmill_machine NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'strawmill_teacher') THEN
        CREATE ROLE strawmill_teacher NOLOGIN;
    END IF;
END
$roles$;

CREATE SCHEMA IF NOT EXISTS strawmill AUTHORIZATION strawmill_owner;

-- Settings follow the login role, not the group: this gives every login of
-- the two groups its limits, and is run again whenever logins are added.
-- A machine's login holds at most three connections (one, and room to
-- reconnect while a dead one is still being noticed), never waits long on
-- a lock or a statement and never keeps a transaction open; a teacher's
-- holds at most five. Whatever the pupils' computers do, max_connections
-- keeps room for the teachers as long as it is more than three per
-- machine and five per teacher (see the handbook).
CREATE OR REPLACE PROCEDURE strawmill.limit_logins()
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp
AS $body$
DECLARE
    login name;
BEGIN
    FOR login IN SELECT r.rolname FROM pg_roles r JOIN pg_auth_members m ON m.member = r.oid
                 WHERE m.roleid = 'strawmill_machine'::regrole AND r.rolcanlogin AND NOT r.rolsuper LOOP
        EXECUTE format('ALTER ROLE %I CONNECTION LIMIT 3', login);
        EXECUTE format('ALTER ROLE %I SET statement_timeout = %L', login, '15s');
        EXECUTE format('ALTER ROLE %I SET lock_timeout = %L', login, '5s');
        EXECUTE format('ALTER ROLE %I SET idle_in_transaction_session_timeout = %L', login, '30s');
        EXECUTE format('ALTER ROLE %I SET idle_session_timeout = %L', login, '10min');
    END LOOP;
    FOR login IN SELECT r.rolname FROM pg_roles r JOIN pg_auth_members m ON m.member = r.oid
                 WHERE m.roleid = 'strawmill_teacher'::regrole AND r.rolcanlogin AND NOT r.rolsuper LOOP
        EXECUTE format('ALTER ROLE %I CONNECTION LIMIT 5', login);
        EXECUTE format('ALTER ROLE %I SET statement_timeout = %L', login, '60s');
        EXECUTE format('ALTER ROLE %I SET idle_in_transaction_session_timeout = %L', login, '5min');
    END LOOP;
END
$body$;
REVOKE ALL ON PROCEDURE strawmill.limit_logins() FROM PUBLIC;

-- Everything below belongs to strawmill_owner, not to whoever applies it.
SET LOCAL ROLE strawmill_owner;
SET LOCAL search_path = strawmill, pg_catalog;

-- A name as the program sends it (classroom/textlimits.h): composed, no
-- control or invisible formatting characters, no blanks at the ends or
-- doubled, 1 to `longest` characters. Two names that look alike in the
-- teacher's view are then the same name, or differ in a letter one can see.
CREATE OR REPLACE FUNCTION strawmill.is_plain_text(value text, longest integer) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN char_length(value) BETWEEN 1 AND longest
    AND value IS NFC NORMALIZED
    AND value = btrim(value, ' ')
    AND position('  ' IN value) = 0
    AND value !~ '[\x01-\x1f\x7f-\x9f\u00a0\u00ad\u034f\u061c\u115f\u1160\u17b4\u17b5\u180b-\u180f\u2000-\u200f\u2028-\u202f\u205f-\u206f\u3000\u3164\ufe00-\ufe0f\ufeff\uffa0\ufff0-\ufffb]';

-- Every answer a child gave, as the machine recorded it. The id is made on
-- the machine, so a row sent twice is stored once. Machines insert with
-- ON CONFLICT DO NOTHING and no conflict target: naming (id) would need
-- the SELECT privilege and a SELECT policy, which would let them read rows.
-- The id must therefore stay the only unique key of answers and games.
CREATE TABLE IF NOT EXISTS strawmill.answers (
    id          uuid PRIMARY KEY,
    class       text NOT NULL,
    pupil       text NOT NULL,
    game_id     uuid,                 -- no foreign key: a game goes once it has ended, after its answers
    answered    timestamptz NOT NULL,
    language    text NOT NULL,
    card_count  integer NOT NULL,
    picture     integer NOT NULL,     -- the built-in animals' number
    set_id      text,                 -- a picture set; NULL: the built-in farm animals
    entry_id    text,                 -- an entry of that set; NULL: the picture number is the entry
    right_name  text NOT NULL,
    chosen_name text NOT NULL,        -- empty for a skip
    way         text NOT NULL,        -- drop, double-click, keyboard, skip
    correct     boolean NOT NULL,
    attempt     integer NOT NULL,     -- 1 for the first answer to a showing
    ms_shown    bigint NOT NULL,
    sent_by     name NOT NULL DEFAULT session_user,
    received    timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS strawmill.games (
    id               uuid PRIMARY KEY,
    class            text NOT NULL,
    pupil            text NOT NULL,
    started          timestamptz NOT NULL,
    ended            timestamptz,
    language         text NOT NULL,
    card_count       integer NOT NULL,
    set_id           text,
    shots            integer,
    mistakes         bigint,
    score            text,            -- as the report printed it
    score_hundredths bigint,
    finished         boolean,         -- false: abandoned
    sent_by          name NOT NULL DEFAULT session_user,
    received         timestamptz NOT NULL DEFAULT now()
);

-- Which teacher reads which class; filled in by the administrator.
CREATE TABLE IF NOT EXISTS strawmill.class_teachers (
    teacher name NOT NULL,
    class   text NOT NULL,
    PRIMARY KEY (teacher, class)
);

-- Summaries kept as answers arrive, so that the class view reads a few
-- rows per pupil however many answers there are.
-- One row per pupil and sending machine: what one machine adds never waits
-- on a lock another machine's transaction holds.
CREATE TABLE IF NOT EXISTS strawmill.pupils (
    class       text NOT NULL,
    pupil       text NOT NULL,
    last_played timestamptz NOT NULL, -- never later than the answer's arrival
    answers     bigint NOT NULL
);

-- Per pupil, machine and animal: the last first try at it.
CREATE TABLE IF NOT EXISTS strawmill.pupil_entries (
    class       text NOT NULL,
    pupil       text NOT NULL,
    set_key     text NOT NULL,        -- set_id, '' for the built-in animals
    entry_key   text NOT NULL,        -- entry_id, or the picture number
    picture     integer NOT NULL,
    right_name  text NOT NULL,
    chosen_name text NOT NULL,
    correct     boolean NOT NULL,
    answered    timestamptz NOT NULL  -- never later than the answer's arrival
);

-- Per pupil, machine and game: its first tries, for the trend of the last
-- games without reading every answer.
CREATE TABLE IF NOT EXISTS strawmill.pupil_games (
    class       text NOT NULL,
    pupil       text NOT NULL,
    sent_by     name NOT NULL,
    game_id     uuid NOT NULL,
    began       timestamptz NOT NULL, -- its first answer, never later than its arrival
    first_tries bigint NOT NULL,
    first_right bigint NOT NULL,
    PRIMARY KEY (class, pupil, sent_by, game_id)
);

-- Which machines' rows a teacher leaves out of their own view.
CREATE TABLE IF NOT EXISTS strawmill.hidden_machines (
    teacher name NOT NULL DEFAULT current_user,
    machine name NOT NULL,
    PRIMARY KEY (teacher, machine)
);

-- Added as the server became the judge of what it can judge. Older
-- databases get them here; a check is added NOT VALID, so that rows from
-- before it never stop the schema from applying, then validated where the
-- old rows allow.
ALTER TABLE strawmill.pupils ADD COLUMN IF NOT EXISTS sent_by name NOT NULL DEFAULT '';
ALTER TABLE strawmill.pupils ADD COLUMN IF NOT EXISTS skips bigint NOT NULL DEFAULT 0;
ALTER TABLE strawmill.pupils ADD COLUMN IF NOT EXISTS first_tries bigint NOT NULL DEFAULT 0;
ALTER TABLE strawmill.pupils ADD COLUMN IF NOT EXISTS first_right bigint NOT NULL DEFAULT 0;
ALTER TABLE strawmill.pupil_entries ADD COLUMN IF NOT EXISTS sent_by name NOT NULL DEFAULT '';

DO $keys$
BEGIN
    IF EXISTS (SELECT FROM pg_constraint WHERE conrelid = 'strawmill.pupils'::regclass AND conname = 'pupils_pkey'
               AND array_length(conkey, 1) = 2) THEN
        ALTER TABLE strawmill.pupils DROP CONSTRAINT pupils_pkey;
        ALTER TABLE strawmill.pupil_entries DROP CONSTRAINT pupil_entries_pkey;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_constraint WHERE conrelid = 'strawmill.pupils'::regclass AND conname = 'pupils_pkey') THEN
        ALTER TABLE strawmill.pupils ADD CONSTRAINT pupils_pkey PRIMARY KEY (class, pupil, sent_by);
        ALTER TABLE strawmill.pupil_entries
            ADD CONSTRAINT pupil_entries_pkey PRIMARY KEY (class, pupil, sent_by, set_key, entry_key);
    END IF;
END
$keys$;

DO $checks$
DECLARE
    c record;
BEGIN
    FOR c IN SELECT * FROM (VALUES
        ('answers', 'answers_answered_finite', 'isfinite(answered)'),
        ('answers', 'answers_class_plain', 'strawmill.is_plain_text(class, 60)'),
        ('answers', 'answers_pupil_plain', 'strawmill.is_plain_text(pupil, 60)'),
        ('answers', 'answers_names_plain',
         'strawmill.is_plain_text(right_name, 60) AND (chosen_name = '''' OR strawmill.is_plain_text(chosen_name, 60))'),
        ('answers', 'answers_words_plain', 'strawmill.is_plain_text(language, 40) AND strawmill.is_plain_text(way, 40)'),
        ('answers', 'answers_ids_plain',
         'coalesce(strawmill.is_plain_text(set_id, 100), true) AND coalesce(strawmill.is_plain_text(entry_id, 100), true)'),
        ('answers', 'answers_numbers_sane',
         'card_count BETWEEN 1 AND 100 AND picture BETWEEN 0 AND 1000000 AND attempt >= 1 AND ms_shown >= 0'),
        ('games', 'games_times_finite', 'isfinite(started) AND coalesce(isfinite(ended), true)'),
        ('games', 'games_class_plain', 'strawmill.is_plain_text(class, 60)'),
        ('games', 'games_pupil_plain', 'strawmill.is_plain_text(pupil, 60)'),
        ('games', 'games_words_plain',
         'strawmill.is_plain_text(language, 40) AND coalesce(strawmill.is_plain_text(score, 40), true)'
         ' AND coalesce(strawmill.is_plain_text(set_id, 100), true)'),
        ('games', 'games_numbers_sane', 'card_count BETWEEN 1 AND 100 AND coalesce(shots >= 0 AND mistakes >= 0, true)')
    ) AS checks (tab, name, expr) LOOP
        IF NOT EXISTS (SELECT FROM pg_constraint WHERE conrelid = ('strawmill.' || c.tab)::regclass AND conname = c.name) THEN
            EXECUTE format('ALTER TABLE strawmill.%I ADD CONSTRAINT %I CHECK (%s) NOT VALID', c.tab, c.name, c.expr);
        END IF;
        IF EXISTS (SELECT FROM pg_constraint WHERE conrelid = ('strawmill.' || c.tab)::regclass AND conname = c.name
                   AND NOT convalidated) THEN
            BEGIN
                EXECUTE format('ALTER TABLE strawmill.%I VALIDATE CONSTRAINT %I', c.tab, c.name);
            EXCEPTION WHEN check_violation THEN
                RAISE NOTICE 'strawmill.%: older rows break %; new rows are checked', c.tab, c.name;
            END;
        END IF;
    END LOOP;
END
$checks$;

CREATE INDEX IF NOT EXISTS answers_by_pupil ON strawmill.answers (class, pupil, answered);
CREATE INDEX IF NOT EXISTS games_by_pupil ON strawmill.games (class, pupil, started);

-- Runs as strawmill_owner for whichever machine inserted; it sees only the
-- rows the statement really added, so a row sent again counts once. The
-- rows are kept per sending login: a transaction one machine leaves open
-- holds no row another machine needs. A time is taken no later than the
-- row's arrival, so a machine's clock that is ahead (or a forged date)
-- can neither pin "last played" nor hide the real answers that follow.
CREATE OR REPLACE FUNCTION strawmill.add_up_answers() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = strawmill, pg_catalog, pg_temp
AS $body$
BEGIN
    -- In key order, so that two sessions adding to one pupil cannot deadlock.
    INSERT INTO strawmill.pupils AS p (class, pupil, sent_by, last_played, answers, skips, first_tries, first_right)
        SELECT class, pupil, sent_by, max(least(answered, received)), count(*), count(*) FILTER (WHERE way = 'skip'),
               count(*) FILTER (WHERE attempt = 1 AND way <> 'skip'),
               count(*) FILTER (WHERE attempt = 1 AND way <> 'skip' AND correct)
        FROM added GROUP BY class, pupil, sent_by ORDER BY class, pupil, sent_by
    ON CONFLICT (class, pupil, sent_by) DO UPDATE
        SET last_played = greatest(p.last_played, excluded.last_played), answers = p.answers + excluded.answers,
            skips = p.skips + excluded.skips, first_tries = p.first_tries + excluded.first_tries,
            first_right = p.first_right + excluded.first_right;
    INSERT INTO strawmill.pupil_entries AS e
            (class, pupil, sent_by, set_key, entry_key, picture, right_name, chosen_name, correct, answered)
        SELECT DISTINCT ON (class, pupil, sent_by, coalesce(set_id, ''), coalesce(entry_id, picture::text))
               class, pupil, sent_by, coalesce(set_id, ''), coalesce(entry_id, picture::text), picture, right_name,
               chosen_name, correct, least(answered, received)
        FROM added WHERE attempt = 1 AND way <> 'skip'
        ORDER BY class, pupil, sent_by, coalesce(set_id, ''), coalesce(entry_id, picture::text),
                 least(answered, received) DESC, id DESC
    ON CONFLICT (class, pupil, sent_by, set_key, entry_key) DO UPDATE
        SET picture = excluded.picture, right_name = excluded.right_name, chosen_name = excluded.chosen_name,
            correct = excluded.correct, answered = excluded.answered
        WHERE excluded.answered >= e.answered;
    INSERT INTO strawmill.pupil_games AS g (class, pupil, sent_by, game_id, began, first_tries, first_right)
        SELECT class, pupil, sent_by, game_id, min(least(answered, received)),
               count(*) FILTER (WHERE attempt = 1 AND way <> 'skip'),
               count(*) FILTER (WHERE attempt = 1 AND way <> 'skip' AND correct)
        FROM added WHERE game_id IS NOT NULL
        GROUP BY class, pupil, sent_by, game_id ORDER BY class, pupil, sent_by, game_id
    ON CONFLICT (class, pupil, sent_by, game_id) DO UPDATE
        SET began = least(g.began, excluded.began), first_tries = g.first_tries + excluded.first_tries,
            first_right = g.first_right + excluded.first_right;
    RETURN NULL;
END
$body$;
REVOKE ALL ON FUNCTION strawmill.add_up_answers() FROM PUBLIC;

CREATE OR REPLACE TRIGGER answers_add_up AFTER INSERT ON strawmill.answers
    REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION strawmill.add_up_answers();

-- Row-level security on every table, forced so that the owner is held to
-- it as well.
ALTER TABLE strawmill.answers ENABLE ROW LEVEL SECURITY;
ALTER TABLE strawmill.answers FORCE ROW LEVEL SECURITY;
ALTER TABLE strawmill.games ENABLE ROW LEVEL SECURITY;
ALTER TABLE strawmill.games FORCE ROW LEVEL SECURITY;
ALTER TABLE strawmill.class_teachers ENABLE ROW LEVEL SECURITY;
ALTER TABLE strawmill.class_teachers FORCE ROW LEVEL SECURITY;
ALTER TABLE strawmill.pupils ENABLE ROW LEVEL SECURITY;
ALTER TABLE strawmill.pupils FORCE ROW LEVEL SECURITY;
ALTER TABLE strawmill.pupil_entries ENABLE ROW LEVEL SECURITY;
ALTER TABLE strawmill.pupil_entries FORCE ROW LEVEL SECURITY;
ALTER TABLE strawmill.pupil_games ENABLE ROW LEVEL SECURITY;
ALTER TABLE strawmill.pupil_games FORCE ROW LEVEL SECURITY;
ALTER TABLE strawmill.hidden_machines ENABLE ROW LEVEL SECURITY;
ALTER TABLE strawmill.hidden_machines FORCE ROW LEVEL SECURITY;

DO $policies$
BEGIN
    -- Machines add rows and read none back.
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'answers'
                   AND policyname = 'machines_add') THEN
        CREATE POLICY machines_add ON strawmill.answers FOR INSERT TO strawmill_machine WITH CHECK (true);
    END IF;
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'games'
                   AND policyname = 'machines_add') THEN
        CREATE POLICY machines_add ON strawmill.games FOR INSERT TO strawmill_machine WITH CHECK (true);
    END IF;
    -- A teacher reads the rows of their own classes only.
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'class_teachers'
                   AND policyname = 'teachers_read_own') THEN
        CREATE POLICY teachers_read_own ON strawmill.class_teachers FOR SELECT TO strawmill_teacher
            USING (teacher = current_user);
    END IF;
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'answers'
                   AND policyname = 'teachers_read') THEN
        CREATE POLICY teachers_read ON strawmill.answers FOR SELECT TO strawmill_teacher
            USING (class IN (SELECT t.class FROM strawmill.class_teachers t WHERE t.teacher = current_user));
    END IF;
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'games'
                   AND policyname = 'teachers_read') THEN
        CREATE POLICY teachers_read ON strawmill.games FOR SELECT TO strawmill_teacher
            USING (class IN (SELECT t.class FROM strawmill.class_teachers t WHERE t.teacher = current_user));
    END IF;
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'pupils'
                   AND policyname = 'teachers_read') THEN
        CREATE POLICY teachers_read ON strawmill.pupils FOR SELECT TO strawmill_teacher
            USING (class IN (SELECT t.class FROM strawmill.class_teachers t WHERE t.teacher = current_user));
    END IF;
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'pupil_entries'
                   AND policyname = 'teachers_read') THEN
        CREATE POLICY teachers_read ON strawmill.pupil_entries FOR SELECT TO strawmill_teacher
            USING (class IN (SELECT t.class FROM strawmill.class_teachers t WHERE t.teacher = current_user));
    END IF;
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'pupil_games'
                   AND policyname = 'teachers_read') THEN
        CREATE POLICY teachers_read ON strawmill.pupil_games FOR SELECT TO strawmill_teacher
            USING (class IN (SELECT t.class FROM strawmill.class_teachers t WHERE t.teacher = current_user));
    END IF;
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'pupil_games'
                   AND policyname = 'owner_adds_up') THEN
        CREATE POLICY owner_adds_up ON strawmill.pupil_games FOR ALL TO strawmill_owner USING (true) WITH CHECK (true);
    END IF;
    -- A teacher hides machines from their own view only.
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'hidden_machines'
                   AND policyname = 'teachers_own') THEN
        CREATE POLICY teachers_own ON strawmill.hidden_machines FOR ALL TO strawmill_teacher
            USING (teacher = current_user) WITH CHECK (teacher = current_user);
    END IF;
    -- The summaries' trigger, and nothing else, runs as the owner.
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'pupils'
                   AND policyname = 'owner_adds_up') THEN
        CREATE POLICY owner_adds_up ON strawmill.pupils FOR ALL TO strawmill_owner USING (true) WITH CHECK (true);
    END IF;
    IF NOT EXISTS (SELECT FROM pg_policies WHERE schemaname = 'strawmill' AND tablename = 'pupil_entries'
                   AND policyname = 'owner_adds_up') THEN
        CREATE POLICY owner_adds_up ON strawmill.pupil_entries FOR ALL TO strawmill_owner USING (true) WITH CHECK (true);
    END IF;
END
$policies$;

REVOKE ALL ON ALL TABLES IN SCHEMA strawmill FROM PUBLIC;
GRANT USAGE ON SCHEMA strawmill TO strawmill_machine, strawmill_teacher;
-- Every column but sent_by and received, which the server fills in: a
-- machine cannot say it is another or that a row came at another time.
REVOKE INSERT ON strawmill.answers, strawmill.games FROM strawmill_machine;
GRANT INSERT (id, class, pupil, game_id, answered, language, card_count, picture, set_id, entry_id, right_name,
              chosen_name, way, correct, attempt, ms_shown) ON strawmill.answers TO strawmill_machine;
GRANT INSERT (id, class, pupil, started, ended, language, card_count, set_id, shots, mistakes, score,
              score_hundredths, finished) ON strawmill.games TO strawmill_machine;
GRANT SELECT ON strawmill.answers, strawmill.games, strawmill.class_teachers, strawmill.pupils,
    strawmill.pupil_entries, strawmill.pupil_games TO strawmill_teacher;
GRANT SELECT, INSERT, DELETE ON strawmill.hidden_machines TO strawmill_teacher;

RESET ROLE;
CALL strawmill.limit_logins();

COMMIT;
