/*
 * Keeps the access setting in lasting settings under the "access/" keys and builds its menu: four
 * exclusive mode actions, step and dwell submenus, and two key actions. Every action copies
 * m_settings, changes one field and calls apply. apply stores the result, passes it to the Scanner
 * and the Dweller, and redraws the menu's titles and checks. The constructor loads the saved
 * setting and applies it, so both start in the saved mode.
 */
#include "qt/access.h"

#include "qt/dwell.h"
#include "qt/quizwindow.h"
#include "qt/scanning.h"
#include "ui/lastingsettings.h"

#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui::qt {

namespace {

const QString ModeKey = QStringLiteral("access/mode");
const QString StepKey = QStringLiteral("access/stepMilliseconds");
const QString DwellKey = QStringLiteral("access/dwellMilliseconds");
const QString ChooseKey = QStringLiteral("access/chooseKey");
const QString MoveKey = QStringLiteral("access/moveKey");

// A word's position in this list is the Mode value as an int (Off is 0, Dwell 3), for reading and
// writing alike, so its order must follow the enum.
const QStringList ModeNames = {QStringLiteral("off"), QStringLiteral("one switch"), QStringLiteral("two switches"),
                               QStringLiteral("dwell")};

QString seconds(int milliseconds)
{
    // C locale and two significant digits: 1500 gives "1.5 s", 500 gives "0.5 s" and 1000 gives "1
    // s", whatever the system's decimal sign.
    return QStringLiteral("%1 s").arg(QLocale::c().toString(milliseconds / 1000.0, 'g', 2));
}

QString keyName(int key)
{
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

// Waits for the next key: a switch box sends one key, whichever the parent
// set it to, so the key itself is the answer.
class KeyCatcher : public QDialog {
public:
    KeyCatcher(const QString &question, QWidget *parent)
        : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Switch keys"));
        auto *layout = new QVBoxLayout(this);
        auto *label = new QLabel(question, this);
        label->setWordWrap(true);
        layout->addWidget(label);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Cancel)->setFocusPolicy(Qt::NoFocus); // Space and Enter are answers here
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
    int key = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Escape:
            reject();
            return;
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_unknown:
            return; // half of a combination: wait for the whole
        default:
            // Any other key, Space and Enter included, is taken as it is; a combination such as
            // Shift+A reports only its key code here, without the modifier.
            key = event->key();
            accept();
        }
    }
};

} // namespace

AccessSettings savedAccess()
{
    using S = LastingSettings;
    AccessSettings access;
    // indexOf gives -1 for a missing or unknown word, and the test keeps only 1 to 3; 0 already
    // means Off.
    const qsizetype mode = ModeNames.indexOf(S::value(ModeKey).toString());
    access.mode = mode > 0 ? static_cast<AccessSettings::Mode>(mode) : AccessSettings::Mode::Off;
    // Missing values fall back to the struct's defaults. Stored ones are clamped but not rounded
    // to a menu step: 100 becomes 500, 9000 becomes 5000, and 2500 stays.
    access.stepMilliseconds = std::clamp(S::value(StepKey, access.stepMilliseconds).toInt(),
                                         AccessSettings::ShortestStep, AccessSettings::LongestStep);
    access.dwellMilliseconds = std::clamp(S::value(DwellKey, access.dwellMilliseconds).toInt(),
                                          AccessSettings::ShortestDwell, AccessSettings::LongestDwell);
    access.chooseKey = S::value(ChooseKey, 0).toInt();
    access.moveKey = S::value(MoveKey, 0).toInt();
    return access;
}

void saveAccess(const AccessSettings &access)
{
    // Written on the settings' own thread, so a slow disk never holds the window.
    using S = LastingSettings;
    // A mode outside the list stores an empty word, which reads back as Off.
    S::setValue(ModeKey, ModeNames.value(static_cast<int>(access.mode)));
    S::setValue(StepKey, access.stepMilliseconds);
    S::setValue(DwellKey, access.dwellMilliseconds);
    S::setValue(ChooseKey, access.chooseKey);
    S::setValue(MoveKey, access.moveKey);
}

Access::Access(QuizWindow &window, QMenu *parentMenu)
    : QObject(&window)
    , m_window(window)
    , m_scanner(new Scanner(window))
    , m_dweller(new Dweller(window))
{
    // Owned by the window; with no parentMenu it is shown nowhere but stays reachable through
    // menu().
    m_menu = new QMenu(&window);
    m_menu->setObjectName(QStringLiteral("AccessMenu"));
    if (parentMenu) {
        parentMenu->addSeparator();
        parentMenu->addMenu(m_menu);
    }

    // A QActionGroup is exclusive by default, so checking one mode unchecks the others.
    auto *modes = new QActionGroup(this);
    const struct {
        AccessSettings::Mode mode;
        const char *name;
        QString text;
    } choices[] = {
        {AccessSettings::Mode::Off, "AccessOff", QStringLiteral("Mouse, finger and keys only")},
        {AccessSettings::Mode::OneSwitch, "AccessOneSwitch", QStringLiteral("One switch (scanning)")},
        {AccessSettings::Mode::TwoSwitches, "AccessTwoSwitches", QStringLiteral("Two switches (move and choose)")},
        {AccessSettings::Mode::Dwell, "AccessDwell", QStringLiteral("Dwell (head mouse, eye gaze)")},
    };
    for (const auto &choice : choices) {
        QAction *action = m_menu->addAction(choice.text);
        action->setObjectName(QLatin1String(choice.name));
        action->setCheckable(true);
        // showSettings matches the mode, stored as an int in the action's data, to tick the right
        // action.
        action->setData(static_cast<int>(choice.mode));
        modes->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode = choice.mode] {
            AccessSettings changed = m_settings;
            changed.mode = mode;
            apply(changed);
        });
    }
    m_menu->addSeparator();
    m_stepMenu = m_menu->addMenu(QString());
    m_stepMenu->setObjectName(QStringLiteral("AccessStep"));
    // Every offered step lies within ShortestStep and LongestStep, and every dwell below within
    // ShortestDwell and LongestDwell, so the menu never sets a value that savedAccess would clamp.
    for (int step : {500, 1000, 1500, 2000, 3000, 5000}) {
        QAction *action = m_stepMenu->addAction(seconds(step));
        action->setCheckable(true);
        action->setData(step);
        connect(action, &QAction::triggered, this, [this, step] {
            AccessSettings changed = m_settings;
            changed.stepMilliseconds = step;
            apply(changed);
        });
    }
    m_dwellMenu = m_menu->addMenu(QString());
    m_dwellMenu->setObjectName(QStringLiteral("AccessDwellTime"));
    for (int dwell : {500, 1000, 1500, 2000, 3000}) {
        QAction *action = m_dwellMenu->addAction(seconds(dwell));
        action->setCheckable(true);
        action->setData(dwell);
        connect(action, &QAction::triggered, this, [this, dwell] {
            AccessSettings changed = m_settings;
            changed.dwellMilliseconds = dwell;
            apply(changed);
        });
    }
    QAction *keys = m_menu->addAction(QStringLiteral("Switch keys…"));
    keys->setObjectName(QStringLiteral("AccessKeys"));
    connect(keys, &QAction::triggered, this, &Access::chooseKeys);
    QAction *usual = m_menu->addAction(QStringLiteral("Usual switch keys (Space, Enter)"));
    usual->setObjectName(QStringLiteral("AccessUsualKeys"));
    connect(usual, &QAction::triggered, this, [this] {
        AccessSettings changed = m_settings;
        changed.chooseKey = 0;
        changed.moveKey = 0;
        apply(changed);
    });

    // Loading and then applying also writes the clamped values back to the lasting settings.
    m_settings = savedAccess();
    apply(m_settings);
}

Access::~Access() = default;

void Access::apply(const AccessSettings &changed)
{
    // Assigned first because showSettings and later actions read m_settings; the constructor
    // passes m_settings itself, which simply copies it onto itself.
    m_settings = changed;
    saveAccess(m_settings);
    using Mode = AccessSettings::Mode;
    const Mode mode = m_settings.mode;
    // Keys and step are passed in every mode, so switching to scanning later finds them already
    // set.
    m_scanner->setKeys(m_settings.chooseKey, m_settings.moveKey);
    m_scanner->setStepMilliseconds(m_settings.stepMilliseconds);
    // Only the two switch modes turn scanning on and only Dwell turns the dweller on, so at most
    // one of them runs at a time.
    m_scanner->setMode(mode == Mode::OneSwitch ? Scanner::Mode::OneSwitch
                       : mode == Mode::TwoSwitches ? Scanner::Mode::TwoSwitches
                                                   : Scanner::Mode::Off);
    m_dweller->setDwellMilliseconds(m_settings.dwellMilliseconds);
    m_dweller->setOn(mode == Mode::Dwell);
    showSettings();
}

void Access::showSettings()
{
    static const QStringList captions = {QStringLiteral("Off"), QStringLiteral("One switch"),
                                         QStringLiteral("Two switches"), QStringLiteral("Dwell")};
    m_menu->setTitle(QStringLiteral("Access : ") + captions.value(static_cast<int>(m_settings.mode)));
    // The top menu also holds the submenus and the key actions, but only the four mode actions are
    // checkable, so only they are ticked or cleared here.
    for (QAction *action : m_menu->actions()) {
        if (action->isCheckable())
            action->setChecked(action->data().toInt() == static_cast<int>(m_settings.mode));
    }
    m_stepMenu->setTitle(QStringLiteral("Scanning step : ") + seconds(m_settings.stepMilliseconds));
    // A step with no matching action, such as a saved 2500, leaves none ticked while the title
    // still reads "2.5 s".
    for (QAction *action : m_stepMenu->actions())
        action->setChecked(action->data().toInt() == m_settings.stepMilliseconds);
    m_dwellMenu->setTitle(QStringLiteral("Dwell time : ") + seconds(m_settings.dwellMilliseconds));
    for (QAction *action : m_dwellMenu->actions())
        action->setChecked(action->data().toInt() == m_settings.dwellMilliseconds);
}

void Access::chooseKeys()
{
    AccessSettings changed = m_settings;
    // Two switches need two keys; any other mode asks only for the choosing key, and moveKey is
    // then kept as it was.
    const bool two = m_settings.mode == AccessSettings::Mode::TwoSwitches;
    KeyCatcher choose(two ? QStringLiteral("Press the switch that chooses.")
                          : QStringLiteral("Press the switch (Escape: keep the keys as they are)."),
                      &m_window);
    // Escape or Cancel here leaves both keys unchanged.
    if (choose.exec() != QDialog::Accepted)
        return;
    changed.chooseKey = choose.key;
    if (two) {
        KeyCatcher move(QStringLiteral("Now press the switch that moves the highlight (%1 chooses).")
                            .arg(keyName(choose.key)),
                        &m_window);
        // Cancelling the second key, or pressing the choosing key again, drops the whole change,
        // so the first key is never applied on its own.
        if (move.exec() != QDialog::Accepted || move.key == choose.key)
            return;
        changed.moveKey = move.key;
    }
    apply(changed);
}

} // namespace ui::qt
