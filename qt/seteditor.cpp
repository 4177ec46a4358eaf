/*
 * Edits one picture set in a modal dialog. A table has a row per entry with its picture, its names
 * in three languages, and a cell of Record, Play and Erase buttons for the chosen language. Every
 * change goes into a sets::SetEdit, which is written only when OK is pressed. Recording runs
 * through an optional voice input whose listener reports whether input is usable, the level, and
 * each finished take. Pictures are imported by a background ImportJob, and thumbnails and saving
 * each run on a worker thread. openSetEditor prepares the set, opens the editor, and after a save
 * hands the stored set back to the window.
 */
#include "qt/seteditor.h"

#include "names/namelist.h"
#include "qt/lazyspeaker.h"
#include "qt/quizwindow.h"
#include "qt/voiceinputloader.h"

#include "sets/importjob.h"
#include "sets/setedit.h"
#include "sets/storage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui::qt {

namespace {

// The index is the language number used by m_language, the combo box and the three name columns.
const QStringList LanguageNames = {QStringLiteral("English"), QStringLiteral("Italian"),
                                   QStringLiteral("River Plate Spanish")};
constexpr QSize ThumbnailSize(72, 54);
// Each voice button carries its entry's id under this property, so rowOf finds the current row
// even after rows are removed or added.
const char *const EntryProperty = "strawmillEntry";

// A null object yields an empty string.
QString entryIdOf(const QObject *object)
{
    return object ? object->property(EntryProperty).toString() : QString();
}

// The object name of each row's voice-button cell; editorFactory and the focus handler recognise
// cells by it.
const QString VoiceCellName = QStringLiteral("voiceCell");

// The table shows its cells to a screen reader but not the widgets in
// them: each row's Record, Play and Erase are listed after the table, one
// group per row named after the picture, so they can be found and pressed.
class VoiceCellAccessible : public QAccessibleWidget {
public:
    // The cell is reported as a group whose parent is the editor window, not the table, which
    // matches where EditorAccessible lists it.
    explicit VoiceCellAccessible(QWidget *cell)
        : QAccessibleWidget(cell, QAccessible::Grouping)
    {
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(widget()->window()); }
};

class EditorAccessible : public QAccessibleWidget {
public:
    explicit EditorAccessible(QWidget *editor)
        : QAccessibleWidget(editor, QAccessible::Dialog)
    {
    }
    // The voice cells come after the dialog's own accessible children: with 5 own children, index
    // 5 is the first cell found and index 6 the second.
    int childCount() const override { return QAccessibleWidget::childCount() + int(cells().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<QWidget *> voice = cells();
        return index - own < voice.size() ? QAccessible::queryAccessibleInterface(voice.at(index - own)) : nullptr;
    }
    // This reverses child. A child the widget does not know is looked up among the cells and
    // offset by the own count; -1 when it is found in neither.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0 || !child)
            return own;
        const qsizetype at = cells().indexOf(qobject_cast<QWidget *>(child->object()));
        return at < 0 ? -1 : QAccessibleWidget::childCount() + int(at);
    }

private:
    // The cells are searched on every call, so rows added or removed since the last call show up
    // at once.
    QList<QWidget *> cells() const
    {
        QList<QWidget *> found;
        if (auto *table = widget()->findChild<QTableWidget *>(QStringLiteral("entries"))) {
            for (int row = 0; row < table->rowCount(); ++row) {
                if (QWidget *cell = table->cellWidget(row, SetEditorWindow::VoiceColumn))
                    found.append(cell);
            }
        }
        return found;
    }
};

// Registered once for the whole application. Any other object gets null, so the other interfaces
// apply to it.
QAccessibleInterface *editorFactory(const QString &, QObject *object)
{
    if (qobject_cast<SetEditorWindow *>(object))
        return new EditorAccessible(static_cast<QWidget *>(object));
    if (object && object->isWidgetType() && object->objectName() == VoiceCellName)
        return new VoiceCellAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

SetEditorWindow::SetEditorWindow(std::unique_ptr<sets::SetEdit> edit, int language, Services services,
                                 QWidget *parent)
    : QDialog(parent)
    , m_edit(std::move(edit))
    , m_language(std::clamp(language, 0, 2))
    , m_services(std::move(services))
{
    // A function-local static is initialised once per program, so only the first editor installs
    // the factory.
    static const bool accessible = [] {
        QAccessible::installFactory(editorFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("SetEditor"));
    setWindowTitle(QStringLiteral("Edit this set: %1").arg(m_edit->set().name));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *voiceRow = new QHBoxLayout;
    voiceRow->addWidget(new QLabel(QStringLiteral("Recorded names in:"), this));
    m_languageBox = new QComboBox(this);
    m_languageBox->setObjectName(QStringLiteral("voiceLanguage"));
    m_languageBox->addItems(LanguageNames);
    // This is set before currentIndexChanged is connected below, so the starting value runs no
    // handler.
    m_languageBox->setCurrentIndex(m_language);
    voiceRow->addWidget(m_languageBox);
    voiceRow->addSpacing(16);
    voiceRow->addWidget(new QLabel(QStringLiteral("Level:"), this));
    m_level = new QProgressBar(this);
    m_level->setObjectName(QStringLiteral("level"));
    m_level->setRange(0, 100);
    m_level->setValue(0);
    m_level->setTextVisible(false);
    m_level->setAccessibleName(QStringLiteral("Recording level"));
    voiceRow->addWidget(m_level, 1);
    layout->addLayout(voiceRow);
    m_inputNote = new QLabel(QStringLiteral("Looking for a microphone…"), this);
    m_inputNote->setObjectName(QStringLiteral("inputNote"));
    layout->addWidget(m_inputNote);

    // Five columns: the picture, the three languages, and a fifth left blank here, which
    // updateVoiceButtons titles for the voice cells.
    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("entries"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Picture"), LanguageNames[0], LanguageNames[1],
                                        LanguageNames[2], QString()});
    m_table->verticalHeader()->setVisible(false);
    // Rows are as tall as a thumbnail plus a margin, so pictures are not clipped.
    m_table->verticalHeader()->setDefaultSectionSize(ThumbnailSize.height() + 8);
    m_table->setIconSize(ThumbnailSize);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->setColumnWidth(0, ThumbnailSize.width() + 12);
    for (int column = NameColumn; column < NameColumn + 3; ++column)
        m_table->setColumnWidth(column, 160);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::SelectedClicked);
    layout->addWidget(m_table, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto *buttons = new QDialogButtonBox(this);
    m_addButton = buttons->addButton(QStringLiteral("Add pictures…"), QDialogButtonBox::ActionRole);
    m_addButton->setObjectName(QStringLiteral("addPictures"));
    m_removeButton = buttons->addButton(QStringLiteral("Remove picture"), QDialogButtonBox::ActionRole);
    m_removeButton->setObjectName(QStringLiteral("removeEntry"));
    m_removeButton->setAccessibleName(QStringLiteral("Remove the chosen picture from the set"));
    m_okButton = buttons->addButton(QDialogButtonBox::Ok);
    m_cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // A built-in set keeps its entries: adding and removing are hidden, and fillRow makes its
    // names read-only.
    if (m_edit->builtIn()) {
        m_addButton->hide();
        m_removeButton->hide();
        setStatus(QStringLiteral("The farm animals' names and pictures are fixed; their names can be recorded."));
    }

    connect(m_languageBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_language = index;
        updateVoiceButtons();
    });
    // This fires for every item set, also while filling; nameEdited ignores those signals through
    // m_filling.
    connect(m_table, &QTableWidget::itemChanged, this, &SetEditorWindow::nameEdited);
    // A row's button reached by the keys or a screen reader comes into view
    // with its row chosen.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Only a widget whose parent is a voice cell in this dialog qualifies. This leaves out the
        // cell itself and the widgets of every other window.
        if (!now || !now->parentWidget() || now->parentWidget()->objectName() != VoiceCellName
            || now->window() != this)
            return;
        const int row = rowOf(now);
        if (row >= 0)
            m_table->setCurrentCell(row, VoiceColumn);
    });
    connect(m_addButton, &QPushButton::clicked, this, &SetEditorWindow::addPictures);
    connect(m_removeButton, &QPushButton::clicked, this, &SetEditorWindow::removeEntry);
    connect(buttons, &QDialogButtonBox::accepted, this, &SetEditorWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SetEditorWindow::reject);

    // The rows exist before the input is asked, since every report from its listener refreshes
    // their buttons.
    fillTable();
    resize(760, 560);

    if (m_services.input) {
        // Three callbacks: the check's outcome (empty when recording is possible), the level, and
        // each finished take. The level is rounded onto the bar's 0 to 100, so 0.426 shows as 43.
        m_services.input->setListener({
            [this](const QString &whyNot) { inputChecked(whyNot); },
            [this](float level) { m_level->setValue(int(level * 100 + 0.5f)); },
            [this](const Take &take) { takeFinished(take); },
        });
        m_services.input->check();
    } else {
        // Without an input, the loader's reason is shown, or a default one when it gave none;
        // either way the Record buttons stay off.
        inputChecked(m_services.whyNoInput.isEmpty() ? QStringLiteral("No microphone found.") : m_services.whyNoInput);
    }
    loadThumbnails();
}

SetEditorWindow::~SetEditorWindow()
{
    // Raises the flag the thumbnail thread checks before each picture, so the waits below end
    // soon.
    m_closing->store(true);
    if (m_services.input) {
        // A recording under way is stopped and the listener cleared, so no level or take reaches a
        // window being destroyed.
        if (m_recordingRow >= 0)
            m_services.input->stop();
        m_services.input->setListener({});
    }
    // Waits for every worker thread parented here (thumbnails and saving), so none runs on once
    // the edit and the table are gone.
    for (QThread *thread : findChildren<QThread *>()) {
        thread->wait();
    }
}

QString SetEditorWindow::status() const
{
    return m_status->text();
}

void SetEditorWindow::setStatus(const QString &text, bool problem)
{
    m_status->setText(text);
    m_status->setStyleSheet(problem ? QStringLiteral("color: #b00000") : QString());
}

void SetEditorWindow::fillTable()
{
    // m_filling makes nameEdited ignore the itemChanged signals that setting items raises.
    m_filling = true;
    // setRowCount keeps the rows that fit. fillRow reuses their picture items while the entry id
    // still matches, so loaded thumbnails stay.
    m_table->setRowCount(m_edit->count());
    for (int row = 0; row < m_edit->count(); ++row)
        fillRow(row);
    m_filling = false;
    // Tab order is rebuilt after each fill, since fillRow replaces every voice cell and its
    // buttons.
    orderFocus();
    updateVoiceButtons();
}

void SetEditorWindow::orderFocus()
{
    // Tab leaves the table for its rows' buttons, one row after another,
    // then the buttons under it; the arrows move among the cells.
    m_table->setTabKeyNavigation(false);
    QWidget *previous = m_table;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QWidget *cell = m_table->cellWidget(row, VoiceColumn);
        if (!cell)
            continue;
        // Each cell holds these three buttons, as fillRow makes them.
        for (const char *name : {"record", "play", "removeVoice"}) {
            auto *button = cell->findChild<QToolButton *>(QLatin1String(name));
            setTabOrder(previous, button);
            previous = button;
        }
    }
    // The chain ends at Add pictures, so Tab from the last row's Erase reaches the dialog's
    // buttons.
    setTabOrder(previous, m_addButton);
}

void SetEditorWindow::fillRow(int row)
{
    const sets::Entry &entry = m_edit->entry(row);
    auto *picture = m_table->item(row, 0);
    // A new picture item is made only when the row now shows another entry, so an icon already
    // loaded is kept.
    if (!picture || picture->data(Qt::UserRole).toString() != entry.id) {
        picture = new QTableWidgetItem;
        picture->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        picture->setData(Qt::UserRole, entry.id);
        m_table->setItem(row, 0, picture);
    }
    // The tooltip is the picture's source file, or the entry's name in language 0 when it has
    // none.
    picture->setToolTip(entry.sourceFile.isEmpty() ? entry.nameFor(0) : entry.sourceFile);
    for (int language = 0; language < 3; ++language) {
        auto *name = new QTableWidgetItem(m_edit->name(row, language));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Names in a built-in set stay read-only.
        if (!m_edit->builtIn())
            flags |= Qt::ItemIsEditable;
        name->setFlags(flags);
        m_table->setItem(row, NameColumn + language, name);
    }

    // A fresh cell is made every time; setCellWidget below replaces the one before.
    auto *cell = new QWidget;
    cell->setObjectName(VoiceCellName);
    auto *buttons = new QHBoxLayout(cell);
    buttons->setContentsMargins(4, 0, 4, 0);
    const auto button = [cell, buttons, &entry](const QString &name, const QString &text) {
        auto *made = new QToolButton(cell);
        made->setObjectName(name);
        made->setText(text);
        made->setProperty(EntryProperty, entry.id);
        buttons->addWidget(made);
        return made;
    };
    QToolButton *record = button(QStringLiteral("record"), QStringLiteral("Record"));
    QToolButton *play = button(QStringLiteral("play"), QStringLiteral("Play"));
    QToolButton *remove = button(QStringLiteral("removeVoice"), QStringLiteral("Erase"));
    buttons->addStretch(1);
    // The handlers look the row up through rowOf at click time, because a row number captured now
    // would be wrong after removals or imports.
    connect(record, &QToolButton::clicked, this, [this, record] { recordOrStop(rowOf(record)); });
    connect(play, &QToolButton::clicked, this, [this, play] { playVoice(rowOf(play)); });
    connect(remove, &QToolButton::clicked, this, [this, remove] { removeVoice(rowOf(remove)); });
    m_table->setCellWidget(row, VoiceColumn, cell);
}

// A linear search by entry id. It returns -1 when the button's entry is gone, and every action
// treats that as nothing to do.
int SetEditorWindow::rowOf(QWidget *button) const
{
    const QString id = entryIdOf(button);
    for (int row = 0; row < m_edit->count(); ++row) {
        if (m_edit->entry(row).id == id)
            return row;
    }
    return -1;
}

// Recomputes every button's text, enabled state, tooltip and accessible names from the recording,
// saving, import and input-check state; it is called after each change to any of these.
void SetEditorWindow::updateVoiceButtons()
{
    const QString language = LanguageNames.value(m_language);
    m_table->setHorizontalHeaderItem(VoiceColumn, new QTableWidgetItem(QStringLiteral("Recorded name (%1)").arg(language)));
    const bool recording = m_recordingRow >= 0;
    for (int row = 0; row < m_edit->count(); ++row) {
        QWidget *cell = m_table->cellWidget(row, VoiceColumn);
        if (!cell)
            continue;
        const QString name = m_edit->name(row, m_language);
        const bool has = m_edit->hasVoice(row, m_language);
        auto *record = cell->findChild<QToolButton *>(QStringLiteral("record"));
        auto *play = cell->findChild<QToolButton *>(QStringLiteral("play"));
        auto *remove = cell->findChild<QToolButton *>(QStringLiteral("removeVoice"));
        const bool thisOne = recording && row == m_recordingRow;
        record->setText(thisOne ? QStringLiteral("Stop") : QStringLiteral("Record"));
        // Record is enabled for the row being recorded (as Stop). When nothing records, it is
        // enabled only after the check has found input usable and while no save runs.
        record->setEnabled(thisOne || (!recording && m_inputChecked && m_whyNoInput.isEmpty() && !m_saving));
        // Priority: the reason there is no input, then the wait for the check, then Stop, then the
        // prompt naming the word to say.
        record->setToolTip(!m_whyNoInput.isEmpty() ? m_whyNoInput
                           : !m_inputChecked      ? QStringLiteral("Looking for a microphone…")
                           : thisOne              ? QStringLiteral("Stop recording")
                                                  : QStringLiteral("Record \"%1\" in your own voice").arg(name));
        // Each says what it acts on: a screen reader lists them by these alone.
        const QString what = QStringLiteral("%1 in %2").arg(name, language);
        cell->setAccessibleName(what);
        record->setAccessibleName(thisOne ? QStringLiteral("Stop recording %1").arg(what)
                                          : QStringLiteral("Record %1").arg(what));
        record->setAccessibleDescription(m_whyNoInput);
        play->setEnabled(has && !recording);
        play->setAccessibleName(QStringLiteral("Play the recorded %1").arg(what));
        remove->setEnabled(has && !recording && !m_saving);
        remove->setAccessibleName(QStringLiteral("Erase the recorded %1").arg(what));
        remove->setToolTip(QStringLiteral("Erase the recording (the picture stays)"));
    }
    m_languageBox->setEnabled(!recording && !m_saving);
    m_okButton->setEnabled(!recording && !m_saving);
    // Add is off while an import runs; addPictures also refuses to start a second one.
    m_addButton->setEnabled(!recording && !m_saving && !m_import);
    // A picture can be removed only while the set has more than sets::MinPictures of them.
    m_removeButton->setEnabled(!recording && !m_saving && m_edit->count() > sets::MinPictures);
    // The whole table is locked during a save, so no name or voice changes while the edit is being
    // written.
    m_table->setEnabled(!m_saving);
}

void SetEditorWindow::inputChecked(const QString &whyNot)
{
    // Also called with a take's problem when the input becomes unavailable while in use.
    m_inputChecked = true;
    m_whyNoInput = whyNot;
    m_inputNote->setText(whyNot.isEmpty() ? QStringLiteral("Press Record beside a name, say it, then press Stop.")
                                          : QStringLiteral("Recording is not possible: %1").arg(whyNot));
    m_level->setEnabled(whyNot.isEmpty());
    updateVoiceButtons();
}

void SetEditorWindow::nameEdited(QTableWidgetItem *item)
{
    if (m_filling || !item)
        return;
    const int row = item->row();
    const int language = item->column() - NameColumn;
    // Only the name columns are handled; the language is the column's offset from NameColumn, 0 to
    // 2.
    if (row < 0 || row >= m_edit->count() || language < 0 || language > 2)
        return;
    // rename returns a problem text, empty on success. Either way the cell is rewritten with the
    // name the edit keeps, under m_filling so this handler does not run again.
    const QString problem = m_edit->rename(row, language, item->text());
    m_filling = true;
    item->setText(m_edit->name(row, language)); // as kept: tidied, or the one before
    m_filling = false;
    if (!problem.isEmpty())
        setStatus(problem, true);
    else
        setStatus({});
    updateVoiceButtons();
}

void SetEditorWindow::recordOrStop(int row)
{
    if (row < 0 || !m_services.input)
        return;
    // The recording row's own button acts as Stop. The take then comes through the listener, and
    // takeFinished ends the recording.
    if (m_recordingRow == row) {
        m_services.input->stop();
        return;
    }
    // Another row is recording, or there is no usable input: the press does nothing.
    if (m_recordingRow >= 0 || !m_whyNoInput.isEmpty())
        return;
    // The row is marked, and every other button disabled, before the input starts.
    m_recordingRow = row;
    m_level->setValue(0);
    setStatus(QStringLiteral("Recording \"%1\": say it now, then press Stop (at most %2 seconds).")
                  .arg(m_edit->name(row, m_language))
                  .arg(VoiceInput::LongestMilliseconds / 1000));
    updateVoiceButtons();
    m_services.input->start();
}

void SetEditorWindow::takeFinished(const Take &take)
{
    // The recording row is read and cleared first, whatever the outcome, so Record works again
    // afterwards; a row outside the table drops the take.
    const int row = m_recordingRow;
    m_recordingRow = -1;
    m_level->setValue(0);
    if (row < 0 || row >= m_edit->count()) {
        updateVoiceButtons();
        return;
    }
    if (take.unavailable) {
        inputChecked(take.problem); // every Record button says why, and stays off
        setStatus(take.problem, true);
    } else if (!take.problem.isEmpty()) {
        setStatus(take.problem, true);
    } else {
        // A good take is kept only in the edit; it reaches the disk when OK is pressed.
        m_edit->setVoice(row, m_language, take.wav);
        setStatus(QStringLiteral("\"%1\" recorded (%2 seconds). Press Play to hear it.")
                      .arg(m_edit->name(row, m_language))
                      .arg(take.seconds, 0, 'f', 1));
    }
    updateVoiceButtons();
}

void SetEditorWindow::playVoice(int row)
{
    if (row < 0 || !m_edit->hasVoice(row, m_language) || !m_services.play)
        return;
    // The player gets the new recording, if any, and the stored file; the play service in
    // openSetEditor uses the new one when it is not empty.
    m_services.play(m_edit->newVoice(row, m_language), m_edit->storedVoice(row, m_language));
}

void SetEditorWindow::removeVoice(int row)
{
    if (row < 0)
        return;
    // Only marked in the edit; the stored recording goes when the set is saved.
    m_edit->removeVoice(row, m_language);
    setStatus(QStringLiteral("The recorded \"%1\" is erased when you press OK.").arg(m_edit->name(row, m_language)));
    updateVoiceButtons();
}

void SetEditorWindow::removeEntry()
{
    // Acts on the table's current row, which the focus handler also sets when a row's voice button
    // gets focus.
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_edit->count()) {
        setStatus(QStringLiteral("Choose a picture in the list first."), true);
        return;
    }
    const QString name = m_edit->name(row, m_language);
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Remove picture"),
        QStringLiteral("Take \"%1\" out of this set? Its picture and recorded names go when you press OK.").arg(name));
    if (answer != QMessageBox::Yes)
        return;
    // The edit can refuse with a reason, which is shown as a problem. The table row is removed
    // only on success, which keeps rows and entries in step.
    const QString problem = m_edit->removeEntry(row);
    if (!problem.isEmpty()) {
        setStatus(problem, true);
        return;
    }
    m_table->removeRow(row);
    setStatus(QStringLiteral("\"%1\" is taken out when you press OK.").arg(name));
    updateVoiceButtons();
}

void SetEditorWindow::addPictures()
{
    // Only one import runs at a time.
    if (m_import)
        return;
    // A chooseFolder service, when one is given, replaces the folder dialog.
    const QString folder = m_services.chooseFolder
        ? m_services.chooseFolder()
        : QFileDialog::getExistingDirectory(this, QStringLiteral("Add pictures from a folder"));
    if (folder.isEmpty())
        return;
    // The import writes into a folder beside the set; with no such folder, nothing can be added.
    const QString root = m_edit->importRoot();
    if (root.isEmpty()) {
        setStatus(QStringLiteral("No pictures can be added: there is no room for them beside the set."), true);
        return;
    }
    // The job is parented here and kept in m_import until it finishes; importFinished deletes it.
    auto *job = new sets::ImportJob(root, folder, sets::importFit(), this);
    m_import = job;
    auto *progress = new QProgressDialog(QStringLiteral("Adding pictures…"), QStringLiteral("Cancel"), 0, 0, this);
    progress->setObjectName(QStringLiteral("addProgress"));
    progress->setWindowModality(Qt::WindowModal);
    // The progress shows only if the import lasts beyond 300 ms. With auto-reset and auto-close
    // off, it stays until the finished handler deletes it.
    progress->setMinimumDuration(300);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    connect(job, &sets::ImportJob::progressed, progress, [progress](int done, int total) {
        progress->setMaximum(total);
        progress->setValue(done);
    });
    // Cancel asks the job to stop.
    connect(progress, &QProgressDialog::canceled, job, &sets::ImportJob::cancel);
    connect(job, &sets::ImportJob::finished, this, [this, progress](const sets::Summary &summary) {
        progress->deleteLater();
        importFinished(summary);
    });
    // Disables Add while the import runs.
    updateVoiceButtons();
    job->start();
}

void SetEditorWindow::importFinished(const sets::Summary &summary)
{
    if (m_import)
        m_import->deleteLater();
    m_import = nullptr;
    sets::Summary shown = summary;
    // The job stores what it took in as a set of its own under the import root, and its entries
    // are merged into this edit. Clashes move from added to skipped, so 10 added with 2 clashes
    // shows 8 added.
    if (!summary.setId.isEmpty()) {
        const QString root = m_edit->importRoot();
        if (const std::optional<sets::Set> imported = sets::Storage(root).load(summary.setId)) {
            const QList<sets::Skipped> clashes = m_edit->addEntries(*imported);
            shown.added -= int(clashes.size());
            shown.skipped += clashes;
            // The table is refilled whole, and only the new rows load thumbnails, since the old
            // rows keep their icons.
            fillTable();
            loadThumbnails();
        }
    }
    QStringList lines = sets::summaryLines(shown);
    if (shown.error.isEmpty())
        lines.first() = shown.added == 1 ? QStringLiteral("1 picture added") : QStringLiteral("%1 pictures added").arg(shown.added);
    setStatus(lines.first(), !shown.error.isEmpty());
    updateVoiceButtons();
    // A showSummary service, when one is given, replaces the message box.
    if (m_services.showSummary)
        m_services.showSummary(lines);
    else
        QMessageBox::information(this, QStringLiteral("Add pictures"), lines.join(QLatin1Char('\n')));
}

void SetEditorWindow::loadThumbnails()
{
    // Only rows whose picture has no icon yet are loaded. They are keyed by entry id rather than
    // row, so a result lands right even if rows have moved.
    QList<QPair<QString, QString>> wanted; // entry id, picture
    for (int row = 0; row < m_edit->count(); ++row) {
        const QTableWidgetItem *item = m_table->item(row, 0);
        if (item && item->icon().isNull())
            wanted.append({m_edit->entry(row).id, m_edit->entry(row).picture});
    }
    if (wanted.isEmpty())
        return;
    // Decoding a thousand pictures is no work for the window's thread.
    QThread *thread = QThread::create([this, wanted, closing = m_closing] {
        for (const auto &[id, path] : wanted) {
            // Stops between pictures once the window is closing.
            if (closing->load())
                return;
            QImageReader reader(path);
            reader.setAutoTransform(true);
            // Decoding is scaled to fit 72 by 54 while keeping the aspect ratio: a 1600 by 1200
            // photo is read as 72 by 54, and an 800 by 200 one as 72 by 18.
            const QSize size = reader.size();
            if (size.isValid())
                reader.setScaledSize(size.scaled(ThumbnailSize, Qt::KeepAspectRatio));
            const QImage image = reader.read();
            // A picture that cannot be read is left without a thumbnail.
            if (image.isNull())
                continue;
            // The icon is set on the window's thread through a queued call, since widgets belong
            // to that thread; the row is found again by id when the call runs.
            QMetaObject::invokeMethod(
                this,
                [this, id = id, image] {
                    for (int row = 0; row < m_table->rowCount(); ++row) {
                        QTableWidgetItem *item = m_table->item(row, 0);
                        if (item && item->data(Qt::UserRole).toString() == id)
                            item->setIcon(QIcon(QPixmap::fromImage(image)));
                    }
                },
                Qt::QueuedConnection);
        }
    });
    // Parented here so the destructor finds and waits for it; the thread deletes itself once
    // finished.
    thread->setParent(this);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void SetEditorWindow::accept()
{
    // Ignored while saving or recording, just as OK is disabled then.
    if (m_saving || m_recordingRow >= 0)
        return;
    // With nothing changed, the dialog closes without writing or emitting saved.
    if (!m_edit->changed()) {
        QDialog::accept();
        return;
    }
    m_saving = true;
    setStatus(QStringLiteral("Saving…"));
    updateVoiceButtons();
    // Shared with the thread: the edit's error text and whether the save succeeded, read back on
    // the window's thread once the thread has finished.
    auto result = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    // The disk may be slow or full; the window stays responsive.
    QThread *thread = QThread::create([edit = m_edit.get(), result, done] { *done = edit->save(result.get()); });
    thread->setParent(this);
    // On failure, the dialog stays open with the reason shown as a problem and its controls
    // enabled again. On success, saved is emitted before accept closes the dialog.
    connect(thread, &QThread::finished, this, [this, thread, result, done] {
        thread->deleteLater();
        m_saving = false;
        if (!*done) {
            setStatus(*result, true);
            updateVoiceButtons();
            return;
        }
        Q_EMIT saved();
        QDialog::accept();
    });
    thread->start();
}

void SetEditorWindow::reject()
{
    if (m_saving)
        return; // the save ends either way, and says how
    // Cancelling during a recording stops the input first.
    if (m_recordingRow >= 0 && m_services.input)
        m_services.input->stop();
    QDialog::reject();
}

SetEditorWindow *openSetEditor(QuizWindow &window, const QString &setsRoot)
{
    const game::Game &game = window.form1().game();
    const Menus &menus = window.model().menus;
    // Recorded names go to the language checked in the menus: Italian first, then River Plate, and
    // English when neither is checked.
    const int language = menus[MenuId::Italian].checked      ? sets::Italian
                         : menus[MenuId::RiverPlatan].checked ? sets::RiverPlate
                                                              : sets::English;
    sets::Set set = game.set;
    if (set.builtIn) {
        // The farm animals' names live in the game's tables.
        const QStringList english = names::builtInTable(names::Language::English);
        const QStringList italian = names::builtInTable(names::Language::Italian);
        const QStringList riverPlate = names::builtInTable(names::Language::RiverPlate);
        // Names come from the tables by index and are trimmed; an index past a table's end gives
        // an empty name.
        for (qsizetype i = 0; i < set.entries.size(); ++i) {
            set.entries[i].names = {english.value(i).trimmed(), italian.value(i).trimmed(),
                                    riverPlate.value(i).trimmed()};
            // The entry's plain name is its English one.
            set.entries[i].name = set.entries[i].names.english;
        }
    } else if (std::optional<sets::Set> stored = sets::Storage(setsRoot).load(set.id)) {
        set = std::move(*stored); // as on the disk, whatever the game has renamed since
    }

    SetEditorWindow::Services services;
    // When the loader gives no input, its reason is left in whyNoInput, and the editor shows it.
    services.input = loadVoiceInput(LazySpeaker::defaultModules(), &services.whyNoInput);
    Speaker &speaker = window.form1().game().services.speaker;
    // A new recording plays from memory; without one, the speaker is given the stored file.
    services.play = [&speaker](const QByteArray &wav, const QString &file) {
        if (!wav.isEmpty())
            speaker.playRecording(wav);
        else
            speaker.say(QString(), Voice::English, file);
    };
    auto *editor = new SetEditorWindow(std::make_unique<sets::SetEdit>(std::move(set), game.services.voicesFolder),
                                       language, std::move(services), &window);
    // Deleted when closed, so each call makes a fresh editor.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // The id is copied now, because the handler runs after the save, when the game's set may be
    // another one.
    const QString id = game.set.id;
    QObject::connect(editor, &SetEditorWindow::saved, &window, [&window, setsRoot, id] {
        if (id == QLatin1String(sets::BuiltInId))
            return; // only voices, read when they play
        // The set is reloaded from the disk, so the game gets it as saved.
        if (std::optional<sets::Set> saved = sets::Storage(setsRoot).load(id))
            window.setEdited(std::move(*saved));
    });
    // open shows the dialog window-modal and returns at once; the editor is returned to the
    // caller.
    editor->open();
    return editor;
}

} // namespace ui::qt
