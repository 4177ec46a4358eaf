#include "qt/playermenu.h"

#include "classroom/sender.h"
#include "history/csv.h"
#include "history/keeper.h"
#include "qt/progresswindow.h"
#include "ui/platform.h"

#include <QActionGroup>
#include <QDateTime>
#include <QDate>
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
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

std::optional<QString> QtPlayerPrompts::askName(const QString &prompt, const QString &title)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, title, prompt, QLineEdit::Normal, QString(), &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

bool QtPlayerPrompts::confirm(const QString &text, const QString &title)
{
    return QMessageBox::question(m_parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

QString QtPlayerPrompts::saveFileName(const QString &suggested, const QString &title)
{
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
    connect(m_group, &QActionGroup::triggered, this, [this](QAction *action) {
        m_keeper.choose(action->data().toLongLong());
        refresh();
    });
    m_menu->setTitle(QStringLiteral("Player : ") + shown(m_keeper.currentName()));

    // Without a service name the class feature is off: nothing shown, nothing tried.
    m_class = classroom::Settings::read();
    if (!m_class.service.isEmpty() || !m_class.teacherService.isEmpty())
        m_menu->addSeparator();
    if (!m_class.service.isEmpty()) {
        m_classLine = m_menu->addAction(QString());
        m_classLine->setObjectName(QStringLiteral("classLine"));
        m_classLine->setEnabled(false);
        classroom::ClassState state;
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
        m_classProgress->setEnabled(classroom::isServiceName(m_class.teacherService));
        connect(m_classProgress, &QAction::triggered, this, &PlayerMenu::openClassProgress);
    }
}

PlayerMenu::~PlayerMenu() = default;

QAction *PlayerMenu::playerAction(const QString &name) const
{
    for (QAction *action : m_group->actions()) {
        if (action->data().isValid() && action->property("playerName").toString() == name)
            return action;
    }
    return nullptr;
}

void PlayerMenu::refresh()
{
    const auto current = m_keeper.current();
    m_menu->setTitle(QStringLiteral("Player : ") + shown(m_keeper.currentName()));
    for (QAction *action : m_group->actions()) {
        m_group->removeAction(action);
        m_menu->removeAction(action);
        action->deleteLater();
    }
    for (const history::Player &player : m_keeper.players()) {
        auto *action = new QAction(shown(player.name), m_group);
        action->setCheckable(true);
        action->setChecked(current && current->id == player.id);
        action->setData(player.id);
        action->setProperty("playerName", player.name);
        m_menu->insertAction(m_separator, action);
    }
    const bool known = current.has_value();
    startClass();
    m_new->setEnabled(m_keeper.history().isOpen());
    m_show->setEnabled(known);
    m_export->setEnabled(known);
    m_forget->setEnabled(known);
}

void PlayerMenu::addPlayer()
{
    QString prompt = QStringLiteral("The new player's name:");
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
    if (m_progress)
        m_progress->close();
    m_progress = new ProgressWindow(m_keeper.history(), current->id, current->name, m_window);
    m_progress->show();
}

void PlayerMenu::exportAnswers()
{
    const auto current = m_keeper.current();
    if (!current)
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Only a suggestion, but a name typed as "../x" must not pick the folder.
    QString name = current->name;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    const QString suggested = folder + QLatin1Char('/')
        + QStringLiteral("%1 %2.csv").arg(name, QDate::currentDate().toString(Qt::ISODate));
    const QString file = m_prompts.saveFileName(suggested, QStringLiteral("Export as CSV"));
    if (file.isEmpty())
        return;
    QString error;
    if (!history::exportAnswers(m_keeper.history(), current->id, file, &error))
        m_dialogs.message(QStringLiteral("The answers could not be saved to\r%1\r\r%2")
                              .arg(QDir::toNativeSeparators(file), error),
                          QStringLiteral("Export as CSV"));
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
    if (!m_keeper.forgetCurrent())
        m_dialogs.message(QStringLiteral("%1 could not be forgotten:\r%2").arg(current->name, m_keeper.history().lastError()),
                          Title);
    if (m_progress)
        m_progress->close();
    refresh();
}

} // namespace ui::qt

namespace ui::qt {

void PlayerMenu::startClass()
{
    if (!m_classLine || !classroom::isServiceName(m_class.service) || m_class.className.isEmpty())
        return;
    if (m_sender) {
        m_sender->recount(); // the menu is opening: the line tells what waits now
        return;
    }
    if (!m_keeper.history().isOpen()) {
        classroom::ClassState state;
        state.kind = classroom::ClassState::Kind::NoHistory;
        showClassState(state);
        return;
    }
    classroom::SenderOptions options;
    options.historyPath = m_keeper.history().path();
    options.className = m_class.className;
    options.connectOptions = classroom::connectOptions(m_class.service, ClassConnectTimeoutSeconds);
    m_sender = std::make_unique<classroom::Sender>(options);
    connect(m_sender.get(), &classroom::Sender::stateChanged, this, &PlayerMenu::showClassState);
    m_sender->start();
}

void PlayerMenu::showClassState(const classroom::ClassState &state)
{
    if (!m_classLine)
        return;
    m_classLine->setText(shown(classroom::stateLine(state, QDateTime::currentDateTime())));
    // The reason, for whoever looks after the machines.
    m_classLine->setToolTip(state.detail.trimmed());
}

void PlayerMenu::openClassProgress()
{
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
