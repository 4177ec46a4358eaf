/*
 * Builds and drives the Player menu on top of a history::Keeper. Players are checkable actions in
 * a non-exclusive group, inserted above a separator; choosing one tells the keeper and refreshes.
 * The keeper's changed signal and opening() both lead to refresh(), which rebuilds the items only
 * when the names differ, then sets the check marks and which commands can be chosen, and starts
 * the class sender. Progress and CSV export first wait for the keeper's pending writes through
 * afterWrites, then run on a QtConcurrent worker and report back through a QFutureWatcher owned by
 * this object. When the settings name a class service, a disabled line shows the sender's state,
 * and a teacher service adds a class progress window.
 */
#include "qt/playermenu.h"

#include "classroom/sender.h"
#include "history/csv.h"
#include "history/keeper.h"
#include "history/progress.h"
#include "qt/progresswindow.h"
#include "ui/platform.h"

#include <QActionGroup>
#include <QDateTime>
#include <QDate>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>

namespace ui::qt {

namespace {

const QString Title = QStringLiteral("Player");
// A server that does not answer is given up on after this many seconds
// (libpq's connect_timeout), and tried again later.
constexpr int ClassConnectTimeoutSeconds = 5;

// A name is shown as written: "&" is no mnemonic here.
QString shown(QString text)
{
    // Doubling each "&" makes QMenu draw a literal ampersand, so "Tom & Ann" is written as "Tom &&
    // Ann" and shown as "Tom & Ann", with no letter underlined.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

std::optional<QString> QtPlayerPrompts::askName(const QString &prompt, const QString &title)
{
    bool ok = false;
    // ok stays false on Cancel, so an accepted empty text still comes back as an empty string,
    // which differs from nullopt; the keeper's addPlayer then judges it.
    const QString text = QInputDialog::getText(m_parent, title, prompt, QLineEdit::Normal, QString(), &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

bool QtPlayerPrompts::confirm(const QString &text, const QString &title)
{
    // No is the default button, so pressing Enter without choosing declines.
    return QMessageBox::question(m_parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

QString QtPlayerPrompts::saveFileName(const QString &suggested, const QString &title)
{
    // Returns the empty text on Cancel, which the callers take as "do nothing".
    return QFileDialog::getSaveFileName(m_parent, title, suggested, QStringLiteral("CSV files (*.csv)"));
}

PlayerMenu::PlayerMenu(history::Keeper &keeper, PlayerPrompts &prompts, Dialogs &dialogs, QWidget *window)
    : QObject(window)
    , m_keeper(keeper)
    , m_prompts(prompts)
    , m_dialogs(dialogs)
    , m_window(window)
    , m_menu(new QMenu(window))
    , m_group(new QActionGroup(this))
{
    // The fixed commands sit after m_separator, and refresh() inserts the player items before it,
    // so players always stay above the commands.
    m_menu->setObjectName(QStringLiteral("PlayerMenu"));
    m_separator = m_menu->addSeparator();
    m_new = m_menu->addAction(QStringLiteral("New player…"));
    m_show = m_menu->addAction(QStringLiteral("Show progress…"));
    m_export = m_menu->addAction(QStringLiteral("Export as CSV…"));
    m_forget = m_menu->addAction(QStringLiteral("Forget this player…"));
    connect(m_new, &QAction::triggered, this, &PlayerMenu::addPlayer);
    connect(m_show, &QAction::triggered, this, &PlayerMenu::openProgress);
    connect(m_export, &QAction::triggered, this, &PlayerMenu::exportAnswers);
    connect(m_forget, &QAction::triggered, this, &PlayerMenu::forgetPlayer);
    // Check marks like the language items, not radio buttons; refresh()
    // keeps exactly one checked.
    m_group->setExclusive(false);
    // The name is read from the "playerName" property, not from the text, because the text has its
    // ampersands doubled; refresh() then moves the check mark, since the group does not do that
    // itself.
    connect(m_group, &QActionGroup::triggered, this, [this](QAction *action) {
        m_keeper.choose(action->property("playerName").toString());
        refresh();
    });
    m_menu->setTitle(QStringLiteral("Player : ") + shown(m_keeper.currentName()));
    // The history opened, or the writer read the players anew.
    connect(&m_keeper, &history::Keeper::changed, this, &PlayerMenu::refresh);

    // Without a service name the class feature is off: nothing shown, nothing tried.
    m_class = classroom::Settings::read();
    // One separator serves both the class line and the teacher's item when either service is set.
    if (!m_class.service.isEmpty() || !m_class.teacherService.isEmpty())
        m_menu->addSeparator();
    if (!m_class.service.isEmpty()) {
        m_classLine = m_menu->addAction(QString());
        m_classLine->setObjectName(QStringLiteral("classLine"));
        m_classLine->setEnabled(false);
        classroom::ClassState state;
        // An invalid service name or a missing class name is shown as not set up; startClass()
        // checks the same two conditions and starts no sender, so the line keeps the text set
        // here.
        if (!classroom::isServiceName(m_class.service)) {
            state.kind = classroom::ClassState::Kind::NotSetUp;
            state.detail = QStringLiteral("the service name is not valid");
        } else if (m_class.className.isEmpty()) {
            state.kind = classroom::ClassState::Kind::NotSetUp;
            state.detail = QStringLiteral("no class name");
        }
        showClassState(state);
    }
    if (!m_class.teacherService.isEmpty()) {
        m_classProgress = m_menu->addAction(QStringLiteral("Class progress…"));
        // The teacher's item appears for any non-empty teacher service, but it can be chosen only
        // when that service is a valid name.
        m_classProgress->setEnabled(classroom::isServiceName(m_class.teacherService));
        connect(m_classProgress, &QAction::triggered, this, &PlayerMenu::openClassProgress);
    }
}

PlayerMenu::~PlayerMenu() = default;

QAction *PlayerMenu::playerAction(const QString &name) const
{
    for (QAction *action : m_group->actions()) {
        // Only the items made in refresh() carry data, so any other action in the group is
        // skipped.
        if (action->data().isValid() && action->property("playerName").toString() == name)
            return action;
    }
    return nullptr;
}

void PlayerMenu::opening()
{
    // Another window may have added a player: the list follows a moment later.
    m_keeper.lookAgain();
    // Refreshing now shows what is already known; when the keeper has read the file again, its
    // changed signal calls refresh() once more.
    refresh();
}

void PlayerMenu::refresh()
{
    const auto current = m_keeper.current();
    m_menu->setTitle(QStringLiteral("Player : ") + shown(m_keeper.currentName()));
    QStringList names;
    for (const history::Player &player : m_keeper.players())
        names.append(player.name);
    QStringList listed;
    for (const QAction *action : m_group->actions())
        listed.append(action->property("playerName").toString());
    // Made anew only when the names change, not under the pointer of a
    // menu that is open.
    if (names != listed) {
        for (QAction *action : m_group->actions()) {
            m_group->removeAction(action);
            m_menu->removeAction(action);
            action->deleteLater();
        }
        for (const QString &name : std::as_const(names)) {
            auto *action = new QAction(shown(name), m_group);
            action->setCheckable(true);
            action->setData(name);
            action->setProperty("playerName", name);
            m_menu->insertAction(m_separator, action);
        }
    }
    // Check marks are set on every call, even when nothing was rebuilt; with no current player,
    // none is checked.
    for (QAction *action : m_group->actions())
        action->setChecked(current && current->name == action->property("playerName").toString());
    const bool known = current.has_value();
    // The first refresh with an open history creates the sender; later calls only ask it to
    // recount.
    startClass();
    // New needs an open history, Show and Export need only a current player, and Forget needs
    // both.
    m_new->setEnabled(m_keeper.isOpen());
    m_show->setEnabled(known);
    m_export->setEnabled(known);
    m_forget->setEnabled(known && m_keeper.isOpen());
}

void PlayerMenu::addPlayer()
{
    QString prompt = QStringLiteral("The new player's name:");
    // The keeper returns empty text when it accepts the name; otherwise the prompt is asked again
    // with that reason above it, until a name is accepted or Cancel is pressed.
    for (;;) {
        const std::optional<QString> name = m_prompts.askName(prompt, QStringLiteral("New player"));
        if (!name)
            return;
        const QString problem = m_keeper.addPlayer(*name);
        if (problem.isEmpty())
            break;
        prompt = problem + QStringLiteral("\n\nThe new player's name:");
    }
    refresh();
}

void PlayerMenu::openProgress()
{
    const auto current = m_keeper.current();
    if (!current)
        return;
    const QString name = current->name;
    const QString path = m_keeper.path();
    // These are copied by value because the lambdas run later, when the current player or set may
    // have changed; a null m_set means the built-in set.
    const sets::Set set = m_set ? *m_set : sets::builtIn();
    // Read on a worker once the answers just given are written; the window
    // comes up with the figures.
    m_keeper.afterWrites(this, [this, name, path, set] {
        // The watcher is a child of this menu, so it is gone with the menu, and it deletes itself
        // once its result has been read.
        auto *reading = new QFutureWatcher<history::ProgressData>(this);
        connect(reading, &QFutureWatcherBase::finished, this, [this, reading, name, set] {
            const history::ProgressData data = reading->result();
            reading->deleteLater();
            if (!data.error.isEmpty()) {
                m_dialogs.message(QStringLiteral("The progress of %1 could not be read:\r%2").arg(name, data.error),
                                  QStringLiteral("Show progress"));
                return;
            }
            // Only one progress window is kept open: an earlier one is closed before the new one
            // is made.
            if (m_progress)
                m_progress->close();
            m_progress = new ProgressWindow(data, name, m_window, set);
            m_progress->show();
        });
        // The worker gets only copies of the path, the name and the set id, and never touches the
        // menu.
        reading->setFuture(QtConcurrent::run([path, name, setId = set.id] {
            return history::readProgress(path, name, setId);
        }));
    });
}

void PlayerMenu::exportAnswers()
{
    const auto current = m_keeper.current();
    if (!current)
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Only a suggestion, but a name typed as "../x" must not pick the
    // folder, and a set named "Farm: cows" must not make a name a memory
    // stick refuses.
    QString name = current->name;
    // The answers with the set played; a set of one's own is named in the file's name.
    const QString setId = m_set ? m_set->id : QString::fromLatin1(sets::BuiltInId);
    const QString setName = m_set ? m_set->name : QString();
    if (m_set && !m_set->builtIn)
        name += QLatin1Char(' ') + m_set->name;
    const QString suggested = folder + QLatin1Char('/')
        + history::fileNameFrom(QStringLiteral("%1 %2").arg(name, QDate::currentDate().toString(Qt::ISODate)))
        + QStringLiteral(".csv");
    const QString file = m_prompts.saveFileName(suggested, QStringLiteral("Export as CSV"));
    if (file.isEmpty())
        return;
    // The player's bare name is taken again, because the suggested name may have had the set's
    // name added.
    const QString player = current->name;
    const QString path = m_keeper.path();
    // Read and written on a worker, once the answers just given are written.
    m_keeper.afterWrites(this, [this, player, path, file, setId, setName] {
        auto *exporting = new QFutureWatcher<QString>(this);
        connect(exporting, &QFutureWatcherBase::finished, this, [this, exporting, file] {
            const QString error = exporting->result();
            exporting->deleteLater();
            // A successful export shows nothing.
            if (!error.isEmpty())
                m_dialogs.message(QStringLiteral("The answers could not be saved to\r%1\r\r%2")
                                      .arg(QDir::toNativeSeparators(file), error),
                                  QStringLiteral("Export as CSV"));
        });
        exporting->setFuture(QtConcurrent::run([path, player, file, setId, setName] {
            QString error;
            if (history::exportAnswers(path, player, file, &error, setId, setName))
                return QString();
            // A failure that gives no text is reported as "unknown error", so the message always
            // has a reason.
            return error.isEmpty() ? QStringLiteral("unknown error") : error;
        }));
    });
}

void PlayerMenu::forgetPlayer()
{
    const auto current = m_keeper.current();
    if (!current)
        return;
    const QString question = QStringLiteral("Forget %1 and every answer and game of theirs? This cannot be undone.")
                                 .arg(current->name);
    if (!m_prompts.confirm(question, QStringLiteral("Forget this player")))
        return;
    // Written on the history's thread; a failure there shows its one message.
    m_keeper.forgetCurrent();
    // Any progress window still open is closed once the player is forgotten.
    if (m_progress)
        m_progress->close();
    refresh();
}

} // namespace ui::qt

namespace ui::qt {

void PlayerMenu::startClass()
{
    // The same conditions as in the constructor: without a class line or a usable service, no
    // sender is ever made.
    if (!m_classLine || !classroom::isServiceName(m_class.service) || m_class.className.isEmpty())
        return;
    if (m_sender) {
        m_sender->recount(); // the menu is opening: the line tells what waits now
        return;
    }
    // Without an open history there is no path to hand the sender, so NoHistory is shown and the
    // next refresh tries again.
    if (!m_keeper.isOpen()) {
        classroom::ClassState state;
        state.kind = classroom::ClassState::Kind::NoHistory;
        showClassState(state);
        return;
    }
    classroom::SenderOptions options;
    options.historyPath = m_keeper.path();
    options.className = m_class.className;
    options.connectOptions = classroom::connectOptions(m_class.service, ClassConnectTimeoutSeconds);
    m_sender = std::make_unique<classroom::Sender>(options);
    // The connection is made before start() so that state changes emitted from the start are not
    // missed.
    connect(m_sender.get(), &classroom::Sender::stateChanged, this, &PlayerMenu::showClassState);
    m_sender->start();
}

void PlayerMenu::showClassState(const classroom::ClassState &state)
{
    if (!m_classLine)
        return;
    // The line is built again from the state and the current time on each call, and escaped like
    // the players' names.
    m_classLine->setText(shown(classroom::stateLine(state, QDateTime::currentDateTime())));
    // The reason, for whoever looks after the machines.
    m_classLine->setToolTip(state.detail.trimmed());
}

void PlayerMenu::openClassProgress()
{
    // m_classWindow becomes null once that window is deleted; while it exists, it is brought
    // forward and refreshed instead of a second one being opened.
    if (m_classWindow) {
        m_classWindow->raise();
        m_classWindow->activateWindow();
        m_classWindow->refresh();
        return;
    }
    m_classWindow = new ClassProgressWindow(classroom::connectOptions(m_class.teacherService, ClassConnectTimeoutSeconds),
                                            m_prompts, m_dialogs, m_window);
    m_classWindow->show();
}

} // namespace ui::qt
