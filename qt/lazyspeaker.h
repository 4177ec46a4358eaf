#pragma once

#include "ui/speaker.h"

#include <QStringList>

#include <memory>

namespace ui::qt {

// Loads the speech module on the first word or sound and hands every one to it. A
// module that cannot be loaded leaves the game silent, with one line on
// standard error.
class LazySpeaker : public Speaker {
public:
    // modules: where the module may be, best first.
    explicit LazySpeaker(QStringList modules);
    ~LazySpeaker() override;

    void say(const QString &text, Voice voice, const QString &recording = {}) override;
    void play(Sound sound, const QString &text, Voice voice, const QString &recording = {}) override;
    void playRecording(const QByteArray &wav) override;
    void stop() override;

    // Next to the program, then where it is installed, relative to the program.
    static QStringList defaultModules();

private:
    Speaker *loaded();

    QStringList m_modules;
    bool m_tried = false;
    std::unique_ptr<Speaker> m_speaker;
};

} // namespace ui::qt
