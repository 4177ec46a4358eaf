// Recorded voices as files: the WAVE writer and reader, what a recording
// goes through before it is kept (silence cut, loudness evened out), and a
// kept one taking the place of espeak-ng's word.
#include "speech/voiceshaping.h"
#include "speech/wav.h"
#include "speech/worker.h"

#include <QAudioFormat>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

using speech::MonoPcm;

// Registers MonoPcm with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(MonoPcm)

namespace {

// The tests compare rendered speech against this rate, and it is the rate shapeRecording's output
// and resampled targets are checked at.
constexpr int Rate = 22050;

// A tone of the given amplitude, with silence (or a steady noise) before and after.
MonoPcm tone(double seconds, double amplitude, double before = 0, double after = 0, double noise = 0)
{
    // Lengths are truncated to whole samples. For example, tone(0.8, a, 1.5, 2.0) gives a lead of
    // 33075, a body of 17640 and a total of 33075 + 17640 + 44100 = 94815 samples.
    MonoPcm pcm;
    pcm.sampleRate = Rate;
    const auto lead = qsizetype(before * Rate);
    const auto body = qsizetype(seconds * Rate);
    const auto total = lead + body + qsizetype(after * Rate);
    // A fixed seed with a linear congruential step makes the "noise" the same on every run, so the
    // results can be repeated.
    quint32 seed = 12345;
    for (qsizetype i = 0; i < total; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed are scaled to [0, 1), then to [-1, 1), so the noise is
        // uniform within ±noise. With noise 0, each sample starts at exactly 0.
        double value = noise * (double(seed >> 8) / double(1u << 24) * 2 - 1);
        // The sine's phase restarts at the end of the lead, so the tone's first sample is 0 and
        // the tone itself adds no jump at its start.
        if (i >= lead && i < lead + body)
            value += amplitude * std::sin(2 * std::numbers::pi * 440 * double(i - lead) / Rate);
        pcm.samples.push_back(qint16(std::lround(value)));
    }
    return pcm;
}

// The range is clamped to the vector's size, and an empty range gives 0 instead of dividing by
// zero.
double rms(const std::vector<qint16> &samples, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, samples.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// The absolute value is taken on an int, so a sample of -32768 yields 32768 without overflowing.
int peak(const std::vector<qint16> &samples)
{
    int loudest = 0;
    for (qint16 sample : samples)
        loudest = std::max(loudest, std::abs(int(sample)));
    return loudest;
}

// A WAVE file as another program may write it.
QByteArray waveFile(quint16 tag, int channels, int rate, int bits, const QByteArray &data,
                    const QByteArray &extraChunk = {}, int extensibleTag = -1)
{
    auto le16 = [](quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; };
    auto le32 = [](quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; };
    // These are the standard format fields: tag (0xfffe when extensible), channels, rate, byte
    // rate = rate × channels × bits / 8, block align and bits. For 44100 Hz 16-bit mono, the byte
    // rate is 88200 and the block align is 2.
    QByteArray fmt = le16(extensibleTag >= 0 ? 0xfffe : tag) + le16(quint16(channels)) + le32(quint32(rate))
                     + le32(quint32(rate * channels * bits / 8)) + le16(quint16(channels * bits / 8)) + le16(quint16(bits));
    // The extensible extension follows: size 22, valid bits, a zero channel mask, then a
    // sub-format whose first two bytes carry the real tag and whose other 14 bytes are zero.
    if (extensibleTag >= 0)
        fmt += le16(22) + le16(quint16(bits)) + le32(0) + le16(quint16(extensibleTag)) + QByteArray(14, 0);
    // Any extra chunk goes between "fmt " and "data", so the reader has to skip chunks it does not
    // know to reach the sound.
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(quint32(fmt.size())) + fmt + extraChunk + QByteArray("data")
                      + le32(quint32(data.size())) + data;
    // The RIFF size counts every byte after the size field itself.
    return "RIFF" + le32(quint32(body.size())) + body;
}

} // namespace

class VoiceFilesTest : public QObject {
    Q_OBJECT

private slots:
    // The writer's file is a 44-byte header plus 2 bytes per sample, and reading it back must give
    // the same rate and identical samples.
    void aKeptWordReadsBackSampleForSample()
    {
        const MonoPcm word = tone(0.5, 8000);
        const QByteArray file = speech::encodeWav(word);
        QCOMPARE(file.size(), 44 + qsizetype(word.samples.size()) * 2);
        QString error;
        const std::optional<MonoPcm> back = speech::decodeWav(file, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->sampleRate, Rate);
        QCOMPARE(back->samples, word.samples);
    }

    // What other sound programs write, down to the same 16-bit mono word.
    void soundFilesOfOtherProgramsAreRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QList<int>>("samples");
        const QByteArray pcm16 = QByteArray::fromHex("0040" "00c0"); // 16384, -16384
        QTest::newRow("16-bit mono") << waveFile(1, 1, 44100, 16, pcm16) << 44100 << QList<int>{16384, -16384};
        QTest::newRow("8-bit, unsigned") << waveFile(1, 1, 8000, 8, QByteArray::fromHex("c040")) << 8000
                                         << QList<int>{16384, -16384};
        QTest::newRow("24-bit") << waveFile(1, 1, 48000, 24, QByteArray::fromHex("000040" "0000c0")) << 48000
                                << QList<int>{16384, -16384};
        QTest::newRow("32-bit float") << waveFile(3, 1, 48000, 32, QByteArray::fromHex("0000003f" "000000bf")) << 48000
                                      << QList<int>{16384, -16384};
        // Frames (16384, 0) and (-16384, -16384) are averaged per frame, giving 8192 and -16384.
        QTest::newRow("stereo, mixed to one") << waveFile(1, 2, 44100, 16, QByteArray::fromHex("0040" "0000" "00c0" "00c0"))
                                              << 44100 << QList<int>{8192, -16384};
        QTest::newRow("extensible header") << waveFile(0, 1, 44100, 16, pcm16, {}, 1) << 44100
                                           << QList<int>{16384, -16384};
        // The chunk declares 3 bytes but is followed by a pad byte, as RIFF pads chunks to even
        // lengths. The reader must skip 4 bytes, 12 in all with the chunk header, to find "data".
        QTest::newRow("a chunk of odd length before the sound") << waveFile(1, 1, 22050, 16, pcm16, QByteArray("LIST\x03\0\0\0abc\0", 12))
                                                                << 22050 << QList<int>{16384, -16384};
        // The data header still claims 6 bytes, but only 5 remain, so only the two whole samples
        // are expected back.
        QByteArray cutShort = waveFile(1, 1, 22050, 16, QByteArray::fromHex("0040" "00c0" "0040"));
        cutShort.chop(1); // a recorder stopped in the middle of a sample
        QTest::newRow("cut off short") << cutShort << 22050 << QList<int>{16384, -16384};
    }
    void soundFilesOfOtherProgramsAreRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, rate);
        QFETCH(QList<int>, samples);
        QString error;
        const std::optional<MonoPcm> pcm = speech::decodeWav(file, &error);
        QVERIFY2(pcm, qPrintable(error));
        QCOMPARE(pcm->sampleRate, rate);
        QCOMPARE(QList<int>(pcm->samples.begin(), pcm->samples.end()), samples);
    }

    void whatIsNoPlayableSoundIsRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        const QByteArray pcm16 = QByteArray::fromHex("00400000");
        QTest::newRow("empty") << QByteArray() << "not a WAVE sound file";
        QTest::newRow("a text file") << QByteArray("cow, moo, and so on\n") << "not a WAVE sound file";
        // Any tag other than plain samples, float or extensible gets a refusal of its own,
        // different from "damaged".
        QTest::newRow("MP3 inside") << waveFile(0x55, 1, 44100, 16, pcm16)
                                    << "a kind of sound file this program cannot play (compressed or unusual samples)";
        QTest::newRow("no channels") << waveFile(1, 0, 44100, 16, pcm16) << "damaged sound file";
        QTest::newRow("absurd rate") << waveFile(1, 1, 4000000, 16, pcm16) << "damaged sound file";
        QTest::newRow("no sound in it") << waveFile(1, 1, 22050, 16, {}) << "the sound file holds no sound";
        // Renaming the chunk id leaves a file that has no format chunk at all.
        QByteArray noFormat = waveFile(1, 1, 22050, 16, pcm16);
        noFormat.replace("fmt ", "junk");
        QTest::newRow("no format") << noFormat << "damaged sound file";
        // Twenty bytes is the RIFF header, "WAVE", and the "fmt " id with its size, but none of
        // the format fields.
        QTest::newRow("header only") << waveFile(1, 1, 22050, 16, pcm16).left(20) << "damaged sound file";
    }
    void whatIsNoPlayableSoundIsRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!speech::decodeWav(file, &error));
        QCOMPARE(error, reason);
    }

    // The third argument caps the length in seconds, so 3 s of tone read with a cap of 1.0 gives
    // exactly Rate samples.
    void aLongFileIsReadOnlyUpToTheLimit()
    {
        const QByteArray file = speech::encodeWav(tone(3, 8000));
        const std::optional<MonoPcm> pcm = speech::decodeWav(file, nullptr, 1.0);
        QVERIFY(pcm);
        QCOMPARE(pcm->samples.size(), size_t(Rate));
    }

    // The silence around a word goes, with a little room left, and the word
    // comes out as loud as espeak-ng speaks, however loud it was recorded.
    void aWordIsCutToItsSoundAndBroughtToEspeaksLevel_data()
    {
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("noise");
        QTest::newRow("quiet, in a silent room") << 600.0 << 0.0;
        QTest::newRow("loud, in a silent room") << 30000.0 << 0.0;
        QTest::newRow("spoken, over a room's hiss") << 6000.0 << 150.0;
    }
    // The input has 1.5 s of room, 0.8 s of tone and 2 s of room. The quiet row must be raised and
    // the loud row lowered to the same target, and the hiss row must still be cut at the tone.
    void aWordIsCutToItsSoundAndBroughtToEspeaksLevel()
    {
        QFETCH(double, amplitude);
        QFETCH(double, noise);
        const speech::Shaped shaped = speech::shapeRecording(tone(0.8, amplitude, 1.5, 2.0, noise));
        const double seconds = shaped.pcm.seconds();
        // 0.8 s of tone, the room before and after it.
        QVERIFY2(seconds >= 0.8 && seconds <= 0.8 + 0.2, qPrintable(QString::number(seconds)));
        const std::vector<qint16> &out = shaped.pcm.samples;
        // The output is at most 1.0 s, so the margins total at most 0.2 s, while each quarter is
        // at least 0.2 s. That puts the middle half entirely inside the tone, away from the
        // margins and any fades.
        const double middle = rms(out, out.size() / 4, out.size() * 3 / 4);
        QVERIFY2(std::abs(middle - speech::TargetRms) < speech::TargetRms * 0.1, qPrintable(QString::number(middle)));
        QVERIFY(peak(out) <= speech::PeakLimit);
        // No click at either end.
        QVERIFY(std::abs(out.front()) < 200 && std::abs(out.back()) < 200);
    }

    // A word that sounds from the first to the last sample is all kept.
    void aRecordingThatSoundsThroughoutIsKeptWhole()
    {
        // Two seconds of tone with no silence must come back at its full 44100 samples.
        const speech::Shaped shaped = speech::shapeRecording(tone(2.0, 5000));
        QCOMPARE(shaped.pcm.samples.size(), size_t(2 * Rate));
    }

    void aRecordingWithNoWordIsNotKept_data()
    {
        QTest::addColumn<MonoPcm>("recording");
        // Two seconds of zeros, and in the next row the same length of noise alone at amplitude
        // 120.
        QTest::newRow("digital silence") << tone(0, 0, 2, 0);
        QTest::newRow("a quiet room") << tone(0, 0, 2, 0, 120);
        // A 30 ms burst at 20000 between two seconds of silence is loud but too short to be kept
        // as a word.
        QTest::newRow("a knock on the table") << tone(0.03, 20000, 1, 1);
        // Two samples at Rate, written as an aggregate of samples then sample rate.
        QTest::newRow("too short to measure") << MonoPcm{{1000, -1000}, Rate};
    }
    void aRecordingWithNoWordIsNotKept()
    {
        QFETCH(MonoPcm, recording);
        QVERIFY(speech::shapeRecording(recording).pcm.samples.empty());
    }

    // Voices brought in with a set may have any rate; they play at espeak-ng's.
    void aVoiceAtAnotherRateKeepsItsLengthAndPitch()
    {
        // One second of 440 Hz at 48 kHz. After resampling it must still be one second (Rate
        // samples) with about 880 sign changes, within 4 either way.
        MonoPcm at48k;
        at48k.sampleRate = 48000;
        for (int i = 0; i < 48000; ++i)
            at48k.samples.push_back(qint16(std::lround(10000 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0))));
        const MonoPcm out = speech::resampled(at48k, Rate);
        QCOMPARE(out.sampleRate, Rate);
        QCOMPARE(out.samples.size(), size_t(Rate));
        int crossings = 0;
        for (size_t i = 1; i < out.samples.size(); ++i)
            crossings += (out.samples[i - 1] < 0) != (out.samples[i] < 0);
        QVERIFY2(std::abs(crossings - 880) <= 4, qPrintable(QString::number(crossings)));
    }

    // The speech thread plays the file when it is there and plays; else it
    // reads the name, and a file that cannot play is said once.
    void aRecordingTakesThePlaceOfTheSpokenWord_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("expectedSamples"); // -1: espeak-ng's word
        QTest::addColumn<QString>("said");
        // Half a second at Rate is 11025 samples, and it is expected to play unchanged.
        QTest::newRow("kept at espeak-ng's rate") << speech::encodeWav(tone(0.5, 8000)) << int(Rate / 2) << "";
        MonoPcm at48k = tone(0.5, 8000);
        at48k.sampleRate = 48000; // the same samples, heard faster
        // The same samples labelled 48 kHz last 0.5 × 22050 / 48000 s. At Rate that is 0.5 × 22050
        // × 22050 / 48000 ≈ 5064.6, truncated to 5064, with one sample allowed either way.
        QTest::newRow("brought in at 48 kHz") << speech::encodeWav(at48k) << int(0.5 * Rate * Rate / 48000) << "";
        QTest::newRow("none") << QByteArray() << -1 << "";
        // The %1 in the expected warning is replaced with the file's path before it is matched.
        QTest::newRow("not a sound") << QByteArray("moo") << -1
                                     << "strawmill: %1 cannot be played (not a WAVE sound file); the name is read instead";
    }
    void aRecordingTakesThePlaceOfTheSpokenWord()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, expectedSamples);
        QFETCH(QString, said);
        QTemporaryDir folder;
        // For the "none" row no file is written, so the path names a file that does not exist.
        const QString path = folder.filePath(QStringLiteral("2.en.wav"));
        if (!file.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(file), file.size());
        }
        // Once listed, the warning must be emitted as given or QTest fails the test, and it is
        // kept out of the log.
        if (!said.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(said.arg(path)));
        // The shared counter holds 1, the same request number passed to render below.
        auto latest = std::make_shared<std::atomic<quint64>>(1);
        speech::SpeechWorker worker(latest);
        QSignalSpy rendered(&worker, &speech::SpeechWorker::rendered);
        // rendered is counted right away, so the test expects render to emit it exactly once
        // before returning.
        worker.render(1, QStringLiteral("cow"), ui::Voice::English, QLocale::c(), std::nullopt, path);
        QCOMPARE(rendered.count(), 1);
        // Argument 1 holds the 16-bit samples as bytes, so the sample count is the size divided by
        // 2. Argument 2 is the rate.
        const auto samples = rendered.at(0).at(1).toByteArray();
        QCOMPARE(rendered.at(0).at(2).toInt(), Rate);
        if (expectedSamples >= 0)
            QVERIFY2(std::abs(samples.size() / 2 - expectedSamples) <= 1, qPrintable(QString::number(samples.size() / 2)));
        else
            QVERIFY(samples.size() / 2 > Rate / 10); // "cow", as espeak-ng says it
    }

    // Each float frame is averaged across its channels and scaled to 16 bits: (0.5, 0.5) gives
    // 0.5, that is 16384, and (-1.0, 0.0) gives -0.5, that is -16384.
    void anInputsSamplesAreMixedToMono()
    {
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
        const float frames[] = {0.5f, 0.5f, -1.0f, 0.0f};
        std::vector<qint16> into;
        speech::appendMono(QByteArrayView(reinterpret_cast<const char *>(frames), sizeof frames), format, into);
        QCOMPARE(into, (std::vector<qint16>{16384, -16384}));
    }
};

// Runs with a QCoreApplication only, as no widget is created here.
QTEST_GUILESS_MAIN(VoiceFilesTest)
#include "tst_voicefiles.moc"
