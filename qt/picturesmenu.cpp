/*
 * Builds the Pictures menu: it lists the picture sets, switches between them and adds, shares,
 * edits and removes them. QtPicturePrompts supplies the Qt dialogs behind the prompts. The set
 * list is read lazily. m_listed is cleared whenever the stored sets may have changed, and the next
 * refresh rebuilds the actions from storage with the built-in set first. Imports and shares run as
 * jobs behind a window-modal progress dialog. While m_job or m_shareJob is set, showState disables
 * the matching items, and the finished handlers delete the job and report. Leftover cleanup runs
 * on its own QThread, which the destructor waits for.
 */
#include "qt/picturesmenu.h"

#include "ui/lastingsettings.h"

#include "qt/quizwindow.h"
#include "qt/seteditor.h"
#include "sets/importjob.h"
#include "sets/share.h"
#include "sets/sharejob.h"
#include "sets/storage.h"
#include "ui/platform.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QThread>

#include <utility>

namespace ui::qt {

namespace {

const QString SetKey = QStringLiteral("pictures/set");
const QString AddTitle = QStringLiteral("Add pictures from a folder");
const QString AddFileTitle = QStringLiteral("Add pictures from a file");
const QString ShareTitle = QStringLiteral("Share this set");
const QString SharedFiles = QStringLiteral("Shared pictures (*.zip *.kvtml);;All files (*)");
// More lines than this go into the message's details.
constexpr qsizetype SummaryLinesShown = 15;
// A set's name in the menu bar's caption, at most: a folder name of 255
// characters would push every later menu out of sight.
constexpr qsizetype CaptionNameLength = 24;

// A name is shown as written: "&" is no mnemonic here.
QString shown(QString text)
{
    // Doubling each ampersand shows "Cats & Dogs" literally instead of underlining a letter.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

QString QtPicturePrompts::chooseFolder(const QString &title)
{
    // Starts in the user's pictures folder; a cancelled dialog returns an empty string.
    return QFileDialog::getExistingDirectory(m_parent, title,
                                             QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

bool QtPicturePrompts::confirm(const QString &text, const QString &title)
{
    // No is the default button, so a stray Enter does not confirm.
    return QMessageBox::question(m_parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void QtPicturePrompts::summary(const QStringList &lines, const QString &title)
{
    QMessageBox box(QMessageBox::Information, title, QString(), QMessageBox::Ok, m_parent);
    // Up to 15 lines fit in the box itself.
    if (lines.size() <= SummaryLinesShown) {
        box.setText(lines.join(QLatin1Char('\n')));
    } else {
        // A folder of hundreds of files left out would make a box taller than the screen.
        const qsizetype more = lines.size() - (SummaryLinesShown - 1);
        // With 40 lines, 14 are shown and the last line reads "26 more"; the full list goes into
        // the details.
        box.setText(lines.mid(0, SummaryLinesShown - 1).join(QLatin1Char('\n'))
                    + QStringLiteral("\n… and %1 more files left out (Show Details)").arg(more));
        box.setDetailedText(lines.join(QLatin1Char('\n')));
    }
    box.exec();
}

QString QtPicturePrompts::chooseSharedFile(const QString &title)
{
    return QFileDialog::getOpenFileName(m_parent, title,
                                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                        SharedFiles);
}

QString QtPicturePrompts::chooseShareFile(const QString &title, const QString &suggested)
{
    QString path = QFileDialog::getSaveFileName(
        m_parent, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + suggested,
        QStringLiteral("Shared pictures (*.zip)"));
    // The extension is added when the typed name lacks it; the check ignores case, so ".ZIP" is
    // kept.
    if (!path.isEmpty() && !path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        path += QStringLiteral(".zip");
    return path;
}

PicturesMenu::PicturesMenu(QuizWindow &window, const QString &root, PicturePrompts &prompts, Dialogs &dialogs)
    : QObject(&window)
    , m_window(window)
    , m_root(root)
    , m_prompts(prompts)
    , m_dialogs(dialogs)
    , m_menu(new QMenu(&window))
    , m_group(new QActionGroup(this))
{
    m_menu->setObjectName(QStringLiteral("PicturesMenu"));
    // The separator is the anchor: refresh inserts the set items above it.
    m_separator = m_menu->addSeparator();
    m_add = m_menu->addAction(AddTitle + QStringLiteral("…"));
    m_addFile = m_menu->addAction(AddFileTitle + QStringLiteral("…"));
    m_share = m_menu->addAction(ShareTitle + QStringLiteral("…"));
    m_edit = m_menu->addAction(QStringLiteral("Edit this set…"));
    m_edit->setObjectName(QStringLiteral("EditSet"));
    connect(m_edit, &QAction::triggered, this, [this] { openSetEditor(m_window, m_root); });
    m_remove = m_menu->addAction(QStringLiteral("Remove this set…"));
    connect(m_add, &QAction::triggered, this, &PicturesMenu::addPictures);
    connect(m_addFile, &QAction::triggered, this, &PicturesMenu::addPicturesFromFile);
    connect(m_share, &QAction::triggered, this, &PicturesMenu::shareCurrent);
    connect(m_remove, &QAction::triggered, this, &PicturesMenu::removeCurrent);
    // Check marks like the language items, not radio buttons; refresh()
    // keeps exactly one checked.
    m_group->setExclusive(false);
    // refresh runs after choose whether or not it succeeded, so the check marks always match the
    // set actually in play.
    connect(m_group, &QActionGroup::triggered, this, [this](QAction *action) {
        choose(action->data().toString());
        refresh();
    });
    // The sets are read from disk the first time the menu opens, not at start-up.
    connect(m_menu, &QMenu::aboutToShow, this, &PicturesMenu::refresh);
    // The group is still empty here, so this only sets the caption and enables or disables items.
    showState();
}

PicturesMenu::~PicturesMenu()
{
    // The worker must finish before its QThread is destroyed with this menu.
    if (m_tidying)
        m_tidying->wait();
}

void PicturesMenu::removeLeftovers()
{
    // A request during a run only sets a flag; the finished handler starts one more run, so runs
    // never overlap and no request is lost.
    if (m_tidying && m_tidying->isRunning()) {
        m_tidyAgain = true;
        return;
    }
    // A finished thread is joined before reset deletes it.
    if (m_tidying)
        m_tidying->wait();
    // A set or a half-made one can be hundreds of files: off the window's
    // thread. An import started meanwhile holds its lock and is left alone.
    m_tidying.reset(QThread::create([root = m_root] { sets::Storage(root).removeLeftovers(); }));
    connect(m_tidying.get(), &QThread::finished, this, [this] {
        // A set whose save was stopped halfway may be back: the list is read
        // again when the menu next opens.
        m_listed = false;
        // exchange reads and clears the flag in one step: several requests during one run give a
        // single re-run.
        if (std::exchange(m_tidyAgain, false))
            removeLeftovers();
    });
    m_tidying->start();
}

QString PicturesMenu::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sets");
}

QAction *PicturesMenu::setAction(const QString &name) const
{
    // Matches on the set's name, not its id.
    for (QAction *action : m_group->actions()) {
        if (action->property("setName").toString() == name)
            return action;
    }
    return nullptr;
}

void PicturesMenu::showCaption()
{
    QString name = m_window.form1().game().set.name;
    // For a 30-character name, cut is 23 and the ellipsis makes 24 characters at most.
    if (name.size() > CaptionNameLength) {
        qsizetype cut = CaptionNameLength - 1;
        // If the last kept unit is a high surrogate, its low half lies just past the cut, so the
        // cut moves back one unit.
        if (name.at(cut - 1).isHighSurrogate())
            --cut; // never half a character
        name = name.left(cut).trimmed() + QStringLiteral("…");
    }
    m_menu->setTitle(QStringLiteral("Pictures : ") + shown(name));
}

void PicturesMenu::refresh()
{
    if (!m_listed) {
        m_listed = true;
        sets::Storage storage(m_root);
        // Old items are deleted later, since refresh can run from the group's triggered signal for
        // one of them.
        for (QAction *action : m_group->actions()) {
            m_group->removeAction(action);
            m_menu->removeAction(action);
            action->deleteLater();
        }
        QList<sets::Set> all = storage.list();
        // The built-in set always comes first.
        all.prepend(sets::builtIn());
        for (const sets::Set &set : all) {
            auto *action = new QAction(shown(set.name), m_group);
            action->setCheckable(true);
            // data holds the id used for choosing and checking; the setName property is what
            // setAction looks up.
            action->setData(set.id);
            action->setProperty("setName", set.name);
            m_menu->insertAction(m_separator, action);
        }
    }
    showState();
}

void PicturesMenu::showState()
{
    const sets::Set &current = m_window.form1().game().set;
    showCaption();
    for (QAction *action : m_group->actions())
        action->setChecked(action->data().toString() == current.id);
    // The farm animals are part of the program, and their photographs
    // are not ours to pass on.
    m_remove->setEnabled(!current.builtIn);
    // Sharing is off for the built-in set and while a share runs; both adding items are off while
    // an import runs.
    m_share->setEnabled(!current.builtIn && !m_shareJob);
    m_add->setEnabled(!m_job);
    m_addFile->setEnabled(!m_job);
}

bool PicturesMenu::choose(const QString &id)
{
    // Choosing the set already in play succeeds without loading anything.
    if (id == m_window.form1().game().set.id)
        return true;
    std::optional<sets::Set> set;
    // The built-in set is made in code, never loaded from storage.
    if (id == QLatin1String(sets::BuiltInId))
        set = sets::builtIn();
    else
        set = sets::Storage(m_root).load(id);
    if (!set) {
        m_dialogs.message(QStringLiteral("These pictures cannot be read any more."), QStringLiteral("Pictures"));
        // The set is unreadable or gone, so the list is marked stale and is rebuilt on the next
        // opening.
        m_listed = false;
        return false;
    }
    m_window.chooseSet(std::move(*set));
    showState();
    // chooseSet can decline; comparing the game's id afterwards tells, and the setting is saved
    // only after a real switch.
    if (m_window.form1().game().set.id != id)
        return false; // in the middle of an answer's animation: nothing changed
    LastingSettings::setValue(SetKey, id);
    return true;
}

void PicturesMenu::restoreSaved()
{
    const QString id = LastingSettings::value(SetKey).toString();
    // Nothing to restore: the built-in set is already in play.
    if (id.isEmpty() || id == QLatin1String(sets::BuiltInId))
        return;
    // A set removed meanwhile: the farm animals, without a word at start-up.
    if (std::optional<sets::Set> set = sets::Storage(m_root).load(id)) {
        m_window.chooseSet(std::move(*set));
        showState();
    }
}

void PicturesMenu::addPictures()
{
    // One import at a time; the menu items are also disabled while one runs.
    if (m_job)
        return;
    const QString folder = m_prompts.chooseFolder(AddTitle);
    // An empty path means the dialog was cancelled.
    if (folder.isEmpty())
        return;
    startImport(new sets::ImportJob(m_root, folder, sets::importFit(), this),
                QStringLiteral("Adding the pictures of \"%1\"…").arg(QFileInfo(folder).fileName()), AddTitle);
}

void PicturesMenu::addPicturesFromFile()
{
    if (m_job)
        return;
    const QString file = m_prompts.chooseSharedFile(AddFileTitle);
    if (file.isEmpty())
        return;
    startImport(new sets::ImportJob(sets::sharedFileImporter(m_root, file, sets::importFit()), this),
                QStringLiteral("Adding the pictures of \"%1\"…").arg(QFileInfo(file).fileName()), AddFileTitle);
}

// The same progress and summary whatever the pictures come from.
void PicturesMenu::startImport(sets::ImportJob *job, const QString &label, const QString &title)
{
    // m_job is set before showState so the add items turn off at once.
    m_job = job;
    m_importTitle = title;
    // A range of 0 to 0 shows a busy bar until the first progressed signal gives the total.
    m_progress = new QProgressDialog(label, QStringLiteral("Cancel"), 0, 0, &m_window);
    m_progress->setObjectName(QStringLiteral("ImportProgress"));
    m_progress->setWindowTitle(title);
    m_progress->setWindowModality(Qt::WindowModal);
    // Shown immediately; with auto reset and close off, reaching the maximum does not hide it, and
    // importFinished does.
    m_progress->setMinimumDuration(0);
    m_progress->setAutoReset(false);
    m_progress->setAutoClose(false);
    connect(m_progress, &QProgressDialog::canceled, m_job, &sets::ImportJob::cancel);
    connect(m_job, &sets::ImportJob::progressed, m_progress, [this](int done, int total) {
        m_progress->setMaximum(total);
        m_progress->setValue(done);
    });
    connect(m_job, &sets::ImportJob::finished, this, &PicturesMenu::importFinished);
    showState();
    m_progress->show();
    m_job->start();
}

void PicturesMenu::importFinished(const sets::Summary &summary)
{
    // The dialog may already be gone, so its pointer is checked before use.
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
    }
    // deleteLater, because this slot runs from the job's own finished signal.
    m_job->deleteLater();
    m_job = nullptr;
    // The import may have made a new set, so the list is read again on the next opening.
    m_listed = false;
    showState();
    // The new set is played at once, and seen behind the summary.
    if (!summary.setId.isEmpty())
        choose(summary.setId);
    // The summary comes after choose, so the new set is already in play behind the modal box.
    m_prompts.summary(sets::summaryLines(summary), m_importTitle);
}

void PicturesMenu::shareCurrent()
{
    // A copy, so the job keeps its set even if the game switches meanwhile.
    const sets::Set current = m_window.form1().game().set;
    if (current.builtIn || m_shareJob)
        return;
    // The name as a file name: no folder in it.
    QString suggested = current.name;
    // "Cats/Dogs" becomes "Cats-Dogs.zip".
    suggested.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString path = m_prompts.chooseShareFile(ShareTitle, suggested + QStringLiteral(".zip"));
    if (path.isEmpty())
        return;
    // Kept for naming the file in shareFinished.
    m_sharedAs = path;
    m_shareJob = new sets::ShareJob(current, path, this);
    auto *progress = new QProgressDialog(QStringLiteral("Writing \"%1\"…").arg(QFileInfo(path).fileName()),
                                         QStringLiteral("Cancel"), 0, 0, &m_window);
    progress->setObjectName(QStringLiteral("ShareProgress"));
    progress->setWindowTitle(ShareTitle);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    connect(progress, &QProgressDialog::canceled, m_shareJob, &sets::ShareJob::cancel);
    connect(m_shareJob, &sets::ShareJob::progressed, progress, [progress](int done, int total) {
        progress->setMaximum(total);
        progress->setValue(done);
    });
    // The dialog is the lambda's context, so the lambda never runs after the dialog is deleted.
    connect(m_shareJob, &sets::ShareJob::finished, progress, [progress] {
        progress->hide();
        progress->deleteLater();
    });
    connect(m_shareJob, &sets::ShareJob::finished, this, &PicturesMenu::shareFinished);
    showState();
    progress->show();
    m_shareJob->start();
}

void PicturesMenu::shareFinished(const QString &error, bool cancelled)
{
    // deleteLater, because this slot runs from the job's finished signal.
    m_shareJob->deleteLater();
    m_shareJob = nullptr;
    showState();
    // A cancelled share reports nothing.
    if (cancelled)
        return;
    const QString name = QFileInfo(m_sharedAs).fileName();
    if (!error.isEmpty()) {
        m_dialogs.message(QStringLiteral("\"%1\" could not be written:\r%2").arg(name, error), ShareTitle);
        return;
    }
    m_prompts.summary({QStringLiteral("The pictures are in \"%1\". Strawmill adds them with \"Add pictures from a "
                                      "file…\"; Parley and KWordQuiz open it too.")
                           .arg(name)},
                      ShareTitle);
}

void PicturesMenu::removeCurrent()
{
    const sets::Set current = m_window.form1().game().set;
    if (current.builtIn)
        return;
    const QString question = QStringLiteral("Remove the pictures \"%1\" from Strawmill? The photographs in the folder "
                                            "they were added from stay where they are.")
                                 .arg(current.name);
    // The default answer is No.
    if (!m_prompts.confirm(question, QStringLiteral("Remove this set")))
        return;
    QString error;
    if (!sets::Storage(m_root).takeOut(current.id, &error)) {
        m_dialogs.message(QStringLiteral("The pictures \"%1\" could not be removed:\r%2").arg(current.name, error),
                          QStringLiteral("Remove this set"));
        return;
    }
    // Files the removal left behind are cleared in the background.
    removeLeftovers();
    m_listed = false;
    // The removed set was in play, so the game falls back to the built-in set; refresh then
    // rebuilds the list without it.
    choose(QString::fromLatin1(sets::BuiltInId));
    refresh();
}

} // namespace ui::qt
