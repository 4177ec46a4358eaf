// Rendering names with libespeak-ng, choosing its voices, and speaking with
// no sound server at all.
#include "speech/espeakengine.h"
#include "speech/espeakspeaker.h"
#include "speech/feedbacksounds.h"
#include "speech/voices.h"
#include "speech/worker.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>

using speech::EspeakEngine;
using ui::Voice;

// Needed so that Voice and Sound can serve as QTest data columns.
Q_DECLARE_METATYPE(Voice)
Q_DECLARE_METATYPE(ui::Sound)

namespace {

// A failed start is only logged, so the voice-choice comparison itself reports the outcome; the
// languages come from the installed espeak-ng.
QStringList espeakLanguages()
{
    QString error;
    if (!EspeakEngine::instance().start(&error))
        qWarning() << error;
    return EspeakEngine::instance().languages();
}

// Reads native 16-bit samples out of raw bytes with memcpy, avoiding an unaligned cast; an odd
// trailing byte is dropped, so 5 bytes give 2 samples.
std::vector<qint16> samplesOf(const QByteArray &bytes)
{
    std::vector<qint16> samples(static_cast<size_t>(bytes.size()) / sizeof(qint16));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(qint16));
    return samples;
}

// Root mean square, summed in double. For example, {3, -4} gives sqrt((9 + 16) / 2) ≈ 3.54; an
// empty vector gives 0 rather than a division by zero.
double rms(const std::vector<qint16> &samples)
{
    double sum = 0;
    for (qint16 sample : samples)
        sum += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

} // namespace

class SpeechTest : public QObject {
    Q_OBJECT

private slots:
    void aNameRendersAsAWordOfSound_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("English") << "en-us" << "cow";
        QTest::newRow("Italian") << "it" << "mucca";
        QTest::newRow("River Plate Spanish") << "es-419" << "vaca";
    }
    // A real word, not silence or noise: between 0.15 and 1.5 s at 22050 samples a second, a peak
    // above 4000 and an RMS above 500.
    void aNameRendersAsAWordOfSound()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QString error;
        EspeakEngine &engine = EspeakEngine::instance();
        QVERIFY2(engine.start(&error), qPrintable(error));
        QCOMPARE(engine.sampleRate(), 22050);
        // A cancel callback that always returns false, so rendering runs to the end.
        const EspeakEngine::Rendering rendering = engine.render(language, name, [] { return false; });
        QVERIFY(rendering.voiceFound);
        const double seconds = double(rendering.samples.size()) / engine.sampleRate();
        QVERIFY2(seconds > 0.15 && seconds < 1.5, qPrintable(QString::number(seconds)));
        const auto loudest = std::max_element(rendering.samples.begin(), rendering.samples.end(),
                                              [](qint16 a, qint16 b) { return std::abs(a) < std::abs(b); });
        QVERIFY(std::abs(*loudest) > 4000);
        QVERIFY(rms(rendering.samples) > 500);
    }

    // A callback that cancels at once must yield the cancelled flag and no samples at all.
    void aCancelledRenderingGivesNoSound()
    {
        QVERIFY(EspeakEngine::instance().start(nullptr));
        const auto rendering = EspeakEngine::instance().render(QStringLiteral("en-us"), QStringLiteral("rooster"),
                                                               [] { return true; });
        QVERIFY(rendering.cancelled);
        QVERIFY(rendering.samples.empty());
    }

    // The Extra voice follows the desktop locale and falls back to en-us for the C locale or a
    // language espeak-ng lacks; the other voices ignore the locale.
    void eachLanguageHasItsVoice_data()
    {
        QTest::addColumn<Voice>("voice");
        QTest::addColumn<QLocale>("desktop");
        QTest::addColumn<QString>("language");
        const QLocale german(QLocale::German, QLocale::Germany);
        QTest::newRow("English") << Voice::English << german << "en-us";
        QTest::newRow("Italian") << Voice::Italian << german << "it";
        QTest::newRow("River Plate: Latin American Spanish") << Voice::RiverPlate << german << "es-419";
        QTest::newRow("Extra, German desktop") << Voice::Extra << german << "de";
        QTest::newRow("Extra, French desktop") << Voice::Extra << QLocale(QLocale::French, QLocale::France) << "fr-fr";
        QTest::newRow("Extra, Brazilian desktop") << Voice::Extra << QLocale(QLocale::Portuguese, QLocale::Brazil)
                                                  << "pt-br";
        QTest::newRow("Extra, British desktop") << Voice::Extra << QLocale(QLocale::English, QLocale::UnitedKingdom)
                                                << "en-gb";
        QTest::newRow("Extra, plain C locale") << Voice::Extra << QLocale::c() << "en-us";
        QTest::newRow("Extra, a language espeak-ng lacks") << Voice::Extra << QLocale(QLocale::Tongan) << "en-us";
    }
    void eachLanguageHasItsVoice()
    {
        QFETCH(Voice, voice);
        QFETCH(QLocale, desktop);
        QFETCH(QString, language);
        QCOMPARE(speech::pickVoice(speech::voiceCandidates(voice, desktop), espeakLanguages()), language);
    }

    // The shared counter says request 2 is the latest, so request 1 renders nothing. Request 2
    // emits its id and more than 4410 bytes, that is 22050 / 10 × 2, a tenth of a second of 16-bit
    // samples.
    void onlyTheLatestRequestIsRendered()
    {
        auto latest = std::make_shared<std::atomic<quint64>>(2);
        speech::SpeechWorker worker(latest);
        QSignalSpy rendered(&worker, &speech::SpeechWorker::rendered);
        worker.render(1, QStringLiteral("cow"), Voice::English, QLocale::c());
        QCOMPARE(rendered.count(), 0);
        worker.render(2, QStringLiteral("cow"), Voice::English, QLocale::c());
        QCOMPARE(rendered.count(), 1);
        QCOMPARE(rendered.at(0).at(0).toULongLong(), 2ULL);
        QVERIFY(rendered.at(0).at(1).toByteArray().size() > 22050 / 10 * 2);
    }

    // Short and soft beside a spoken name, and no click where they start or
    // end, which a child would hear as a fault.
    void theAnswersSoundsAreGentle_data()
    {
        QTest::addColumn<ui::Sound>("sound");
        QTest::addColumn<double>("longestSeconds");
        QTest::newRow("right") << ui::Sound::Right << 0.6;
        QTest::newRow("wrong") << ui::Sound::Wrong << 0.6;
        QTest::newRow("end of the game") << ui::Sound::GameWon << 1.2;
    }
    // The sound must last over 0.2 s and at most the row's limit, peak no higher than FeedbackPeak
    // of full scale yet above 3000, and be softer in RMS than a spoken "cow".
    void theAnswersSoundsAreGentle()
    {
        QFETCH(ui::Sound, sound);
        QFETCH(double, longestSeconds);
        QVERIFY(EspeakEngine::instance().start(nullptr));
        const int rate = EspeakEngine::instance().sampleRate();
        const std::vector<qint16> samples = samplesOf(speech::feedbackSound(sound, rate).samples);
        const double seconds = double(samples.size()) / rate;
        QVERIFY2(seconds > 0.2 && seconds <= longestSeconds, qPrintable(QString::number(seconds)));
        const auto loudest = std::max_element(samples.begin(), samples.end(),
                                              [](qint16 a, qint16 b) { return std::abs(a) < std::abs(b); });
        QVERIFY(std::abs(*loudest) <= std::lround(speech::FeedbackPeak * 32767));
        QVERIFY(std::abs(*loudest) > 3000); // heard at all
        const auto word = EspeakEngine::instance().render(QStringLiteral("en-us"), QStringLiteral("cow"),
                                                          [] { return false; });
        QVERIFY(rms(samples) < rms(word.samples));
        // At 22050 samples a second this is 22 samples at each end, each of which must stay under
        // 330, about 1% of full scale.
        const size_t edge = static_cast<size_t>(rate) / 1000; // 1 ms
        for (size_t i = 0; i < edge; ++i) {
            QVERIFY2(std::abs(samples[i]) < 330, qPrintable(QStringLiteral("start, sample %1").arg(i)));
            QVERIFY2(std::abs(samples[samples.size() - 1 - i]) < 330, qPrintable(QStringLiteral("end, sample %1").arg(i)));
        }
    }

    // A right answer's sound, a pause, then the name, as one sound that a new
    // word cuts off whole; a sound asked alone comes alone.
    void aSoundComesBeforeTheNameItIsAskedWith_data()
    {
        QTest::addColumn<ui::Sound>("sound");
        QTest::addColumn<QString>("name");
        QTest::newRow("right answer, then the name") << ui::Sound::Right << "cow";
        QTest::newRow("wrong answer, alone") << ui::Sound::Wrong << "";
        QTest::newRow("end of the game, alone") << ui::Sound::GameWon << "";
    }
    // The rate comes from the signal's third argument, so the sound alone is built at the same
    // rate before its bytes are compared.
    void aSoundComesBeforeTheNameItIsAskedWith()
    {
        QFETCH(ui::Sound, sound);
        QFETCH(QString, name);
        auto latest = std::make_shared<std::atomic<quint64>>(1);
        speech::SpeechWorker worker(latest);
        QSignalSpy rendered(&worker, &speech::SpeechWorker::rendered);
        worker.render(1, name, Voice::English, QLocale::c(), sound);
        QCOMPARE(rendered.count(), 1);
        const int rate = rendered.at(0).at(2).toInt();
        const QByteArray samples = rendered.at(0).at(1).toByteArray();
        const QByteArray alone = speech::feedbackSound(sound, rate).samples;
        QVERIFY(samples.startsWith(alone));
        if (name.isEmpty()) {
            QCOMPARE(samples.size(), alone.size());
            return;
        }
        // The gap in bytes is the sample count times 2. Dividing by 1000 before doubling keeps
        // whole samples, so the byte count is even.
        const qsizetype gap = qsizetype(rate) * speech::FeedbackGapMilliseconds / 1000 * 2;
        QCOMPARE(samples.mid(alone.size(), gap), QByteArray(gap, '\0'));
        const QByteArray word = samples.mid(alone.size() + gap);
        // More than a fifth of a second of samples must follow the gap.
        QVERIFY2(word.size() > rate / 5 * 2, "no name after the sound");
        QVERIFY(rms(samplesOf(word)) > 500);
    }

    // Last: Qt's sound engine starts once per process, here with no server.
    void withNoSoundServerEveryWordEndsInSilenceWithOneLine()
    {
        QTemporaryDir dir;
        // The server address points at a socket path in an empty directory, so no PulseAudio
        // server is found.
        qputenv("PULSE_SERVER", QByteArray("unix:") + dir.filePath(QStringLiteral("no-server")).toUtf8());
        QTest::ignoreMessage(QtWarningMsg, "strawmill: no sound output found; names are not spoken");
        // Besides the one expected line, any warning fails the test, so the missing output must be
        // reported exactly once across both words.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        speech::EspeakSpeaker speaker;
        QSignalSpy finished(&speaker, &speech::EspeakSpeaker::finished);
        speaker.say(QStringLiteral("cow"), Voice::English);
        // Finishing is asynchronous, so QTRY spins the event loop until the signal arrives.
        QTRY_COMPARE(finished.count(), 1);
        speaker.say(QStringLiteral("mucca"), Voice::Italian);
        QTRY_COMPARE(finished.count(), 2);
        QVERIFY(!speaker.playing());
    }
};

QTEST_GUILESS_MAIN(SpeechTest)
#include "tst_speech.moc"
