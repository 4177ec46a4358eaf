#pragma once

#include "ui/voiceinput.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QThread;
class QToolButton;

namespace sets {
class ImportJob;
class SetEdit;
struct Summary;
}

namespace ui::qt {

// "Edit this set…": one row per picture with its thumbnail, its names in the
// three languages (editable in place, except the farm animals') and, for
// the chosen language, its recorded name: record (with the level meter and
// Stop), play, remove. Everything is kept in the model until OK, which saves
// it whole on a worker thread; Cancel drops it. The window only shows the
// model and passes on what the parent does.
class SetEditorWindow : public QDialog {
    Q_OBJECT
public:
    struct Services {
        // The microphone; none: recording says why it cannot.
        std::shared_ptr<VoiceInput> input;
        QString whyNoInput; // when there is no input at all
        // Plays a recorded name: a take's bytes, or a kept file.
        std::function<void(const QByteArray &wav, const QString &file)> play;
        // "Add pictures…": the folder chosen (empty: the standard folder
        // dialog) and where its summary goes (empty: a message box).
        std::function<QString()> chooseFolder;
        std::function<void(const QStringList &lines)> showSummary;
    };

    // language: the voice column's language at first (0 English, 1 Italian,
    // 2 River Plate Spanish).
    SetEditorWindow(std::unique_ptr<sets::SetEdit> edit, int language, Services services, QWidget *parent = nullptr);
    ~SetEditorWindow() override;

    sets::SetEdit &edit() { return *m_edit; }
    // The line under the table: what went wrong, or what is going on.
    QString status() const;

    void accept() override;
    void reject() override;

    static constexpr int NameColumn = 1; // English; Italian and River Plate Spanish follow
    static constexpr int VoiceColumn = 4;

Q_SIGNALS:
    // The changes are on the disk (just before the window closes).
    void saved();

private:
    void fillTable();
    void fillRow(int row);
    void orderFocus();
    void updateVoiceButtons();
    void nameEdited(QTableWidgetItem *item);
    void recordOrStop(int row);
    void playVoice(int row);
    void removeVoice(int row);
    void removeEntry();
    void addPictures();
    void importFinished(const sets::Summary &summary);
    void loadThumbnails();
    void inputChecked(const QString &whyNot);
    void takeFinished(const Take &take);
    void setStatus(const QString &text, bool problem = false);
    int rowOf(QWidget *button) const;

    std::unique_ptr<sets::SetEdit> m_edit;
    int m_language;
    Services m_services;
    QString m_whyNoInput;     // empty: recording can start
    bool m_inputChecked = false;
    int m_recordingRow = -1;
    bool m_filling = false;
    bool m_saving = false;

    QComboBox *m_languageBox = nullptr;
    QProgressBar *m_level = nullptr;
    QLabel *m_inputNote = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPointer<sets::ImportJob> m_import;
    QThread *m_thumbnails = nullptr;
    std::shared_ptr<std::atomic<bool>> m_closing = std::make_shared<std::atomic<bool>>(false);
};

class QuizWindow;

// "Edit this set…": the editor for the set being played, over the window,
// the microphone from the speech module, a name played through the game's
// speaker. When it has saved, the game takes the set in (at once, or at the
// next Start when a game is in progress). The window deletes itself when
// closed.
SetEditorWindow *openSetEditor(QuizWindow &window, const QString &setsRoot);

} // namespace ui::qt
