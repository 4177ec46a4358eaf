-- Strawmill's class server: the tables, roles and row-level security for
-- the answers and games that the school's machines send.
--
-- Apply it as a superuser, to the database the machines' service names:
--     psql -v ON_ERROR_STOP=1 -d strawmill -f schema.sql
-- It runs in one transaction, and applying it again changes nothing.
--
-- Roles (none of them can log in; give login roles membership):
--   strawmill_machine  may only INSERT answers and games, and read nothing
--   strawmill_teacher  may only SELECT, and only the rows of the classes
--                      that strawmill.class_teachers gives it
--   strawmill_owner    owns the tables; it too is held to the policies
--                      (FORCE), and may only keep the summaries up to date
--
--   CREATE ROLE machines LOGIN IN ROLE strawmill_machine;
--   CREATE ROLE ms_rossi LOGIN IN ROLE strawmill_teacher;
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

-- Everything below belongs to strawmill_owner, not to whoever applies it.
SET LOCAL ROLE strawmill_owner;
SET LOCAL search_path = strawmill, pg_catalog;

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
CREATE TABLE IF NOT EXISTS strawmill.pupils (
    class       text NOT NULL,
    pupil       text NOT NULL,
    last_played timestamptz NOT NULL,
    answers     bigint NOT NULL,
    PRIMARY KEY (class, pupil)
);

-- Per pupil and animal: the last first try at it.
CREATE TABLE IF NOT EXISTS strawmill.pupil_entries (
    class       text NOT NULL,
    pupil       text NOT NULL,
    set_key     text NOT NULL,        -- set_id, '' for the built-in animals
    entry_key   text NOT NULL,        -- entry_id, or the picture number
    picture     integer NOT NULL,
    right_name  text NOT NULL,
    chosen_name text NOT NULL,
    correct     boolean NOT NULL,
    answered    timestamptz NOT NULL,
    PRIMARY KEY (class, pupil, set_key, entry_key)
);

CREATE INDEX IF NOT EXISTS answers_by_pupil ON strawmill.answers (class, pupil, answered);
CREATE INDEX IF NOT EXISTS games_by_pupil ON strawmill.games (class, pupil, started);

-- Runs as strawmill_owner for whichever machine inserted; it sees only the
-- rows the statement really added, so a row sent again counts once.
CREATE OR REPLACE FUNCTION strawmill.add_up_answers() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = strawmill, pg_catalog, pg_temp
AS $body$
BEGIN
    -- In key order, so that two machines adding to one pupil cannot deadlock.
    INSERT INTO strawmill.pupils AS p (class, pupil, last_played, answers)
        SELECT class, pupil, max(answered), count(*) FROM added GROUP BY class, pupil ORDER BY class, pupil
    ON CONFLICT (class, pupil) DO UPDATE
        SET last_played = greatest(p.last_played, excluded.last_played), answers = p.answers + excluded.answers;
    INSERT INTO strawmill.pupil_entries AS e
            (class, pupil, set_key, entry_key, picture, right_name, chosen_name, correct, answered)
        SELECT DISTINCT ON (class, pupil, coalesce(set_id, ''), coalesce(entry_id, picture::text))
               class, pupil, coalesce(set_id, ''), coalesce(entry_id, picture::text), picture, right_name,
               chosen_name, correct, answered
        FROM added WHERE attempt = 1 AND way <> 'skip'
        ORDER BY class, pupil, coalesce(set_id, ''), coalesce(entry_id, picture::text), answered DESC, id DESC
    ON CONFLICT (class, pupil, set_key, entry_key) DO UPDATE
        SET picture = excluded.picture, right_name = excluded.right_name, chosen_name = excluded.chosen_name,
            correct = excluded.correct, answered = excluded.answered
        WHERE excluded.answered >= e.answered;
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
GRANT INSERT ON strawmill.answers, strawmill.games TO strawmill_machine;
GRANT SELECT ON strawmill.answers, strawmill.games, strawmill.class_teachers, strawmill.pupils,
    strawmill.pupil_entries TO strawmill_teacher;

COMMIT;
