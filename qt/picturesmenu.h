#pragma once

#include "sets/importer.h"
#include "sets/set.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QActionGroup;
class QThread;
class QMenu;
class QWidget;

namespace sets {
class ImportJob;
class ShareJob;
}

namespace ui {
class Dialogs;
}

namespace ui::qt {

class QuizWindow;

// The questions the Pictures menu asks; tests may script them.
class PicturePrompts {
public:
    virtual ~PicturePrompts() = default;
    // A folder chosen in the standard folder dialog, or the empty text on Cancel.
    virtual QString chooseFolder(const QString &title) = 0;
    virtual bool confirm(const QString &text, const QString &title) = 0;
    // The end of an import: its first line, then the files left out.
    virtual void summary(const QStringList &lines, const QString &title) = 0;
    // A shared set (.zip) or vocabulary file (.kvtml) chosen in the standard
    // open dialog, or the empty text on Cancel.
    virtual QString chooseSharedFile(const QString & /*title*/) { return {}; }
    // Where to write a set as one .zip, from the standard save dialog
    // (suggested: a file name for it); the empty text on Cancel.
    virtual QString chooseShareFile(const QString & /*title*/, const QString & /*suggested*/) { return {}; }
};

class QtPicturePrompts : public PicturePrompts {
public:
    explicit QtPicturePrompts(QWidget *parent) : m_parent(parent) {}
    QString chooseFolder(const QString &title) override;
    bool confirm(const QString &text, const QString &title) override;
    void summary(const QStringList &lines, const QString &title) override;
    QString chooseSharedFile(const QString &title) override;
    QString chooseShareFile(const QString &title, const QString &suggested) override;

private:
    QPointer<QWidget> m_parent;
};

// "Pictures : <set>": every installed set, the current one checked, then
// adding a set from a folder and removing the current one. The set played
// is kept in the settings for the next start.
class PicturesMenu : public QObject {
    Q_OBJECT
public:
    // root: where the sets are kept (sets::Storage's root).
    PicturesMenu(QuizWindow &window, const QString &root, PicturePrompts &prompts, Dialogs &dialogs);
    ~PicturesMenu() override;

    QMenu *menu() const { return m_menu; }
    QAction *addFromFolder() const { return m_add; }
    QAction *addFromFile() const { return m_addFile; }
    QAction *shareSet() const { return m_share; }
    QAction *removeSet() const { return m_remove; }
    QAction *editSet() const { return m_edit; }
    QAction *setAction(const QString &name) const;
    QProgressDialog *progressDialog() const { return m_progress; }

    // The sets on disk as they are now, and the caption.
    void refresh();
    // Plays the set the settings name, if it is still there.
    void restoreSaved();
    // Caption, check marks and which commands can be chosen now, for the
    // set the game plays.
    void showState();
    // Plays the set with that id; the built-in one for its own id.
    bool choose(const QString &id);

    // Removes, on a thread of its own, what an import or a removal that
    // stopped in the middle (a crash, a power cut) left behind.
    void removeLeftovers();

    // Where the program keeps its sets.
    static QString defaultRoot();

private:
    void addPictures();
    void addPicturesFromFile();
    void startImport(sets::ImportJob *job, const QString &label, const QString &title);
    void importFinished(const sets::Summary &summary);
    void shareCurrent();
    void shareFinished(const QString &error, bool cancelled);
    void removeCurrent();
    void showCaption();

    QuizWindow &m_window;
    QString m_root;
    PicturePrompts &m_prompts;
    Dialogs &m_dialogs;
    QMenu *m_menu;
    QActionGroup *m_group;
    QAction *m_separator;
    QAction *m_add;
    QAction *m_addFile;
    QAction *m_share;
    QAction *m_remove;
    QAction *m_edit;
    bool m_listed = false;
    sets::ImportJob *m_job = nullptr;
    sets::ShareJob *m_shareJob = nullptr;
    QString m_importTitle;
    QString m_sharedAs;
    QPointer<QProgressDialog> m_progress;
    std::unique_ptr<QThread> m_tidying;
    bool m_tidyAgain = false; // asked for while it ran
};

} // namespace ui::qt
