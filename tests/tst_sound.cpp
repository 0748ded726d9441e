// The chime as the sound server hears it: a real PulseAudio server of the test's own, on a
// private socket, whose null sink is recorded while the player program plays the chime.
#include "notify/chime.h"
#include "notify/wavsound.h"
#include "support/tempdir.h"

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// A WAV file's bytes: the chunks given, after the RIFF header.
QByteArray riff(const QList<QPair<QByteArray, QByteArray>>& chunks) {
    QByteArray body = "WAVE";
    for (const auto& [id, data] : chunks) {
        body += id;
        char size[4];
        qToLittleEndian<quint32>(quint32(data.size()), size);
        body += QByteArray(size, 4) + data;
        if (data.size() % 2)
            body += '\0';
    }
    char size[4];
    qToLittleEndian<quint32>(quint32(body.size()), size);
    return "RIFF" + QByteArray(size, 4) + body;
}

QByteArray fmt(quint16 format, quint16 channels, quint32 rate, quint16 bits) {
    QByteArray chunk(16, '\0');
    qToLittleEndian<quint16>(format, chunk.data());
    qToLittleEndian<quint16>(channels, chunk.data() + 2);
    qToLittleEndian<quint32>(rate, chunk.data() + 4);
    qToLittleEndian<quint32>(rate * channels * bits / 8, chunk.data() + 8);
    qToLittleEndian<quint16>(quint16(channels * bits / 8), chunk.data() + 12);
    qToLittleEndian<quint16>(bits, chunk.data() + 14);
    return chunk;
}

// A PulseAudio server with one null sink, "chime", alone on a socket in a scratch folder.
class SoundServer {
public:
    SoundServer() {
        const QString runtime = temp_.path(u"run"_s);
        QDir().mkpath(runtime);
        socket_ = temp_.path(u"native"_s);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, temp_.path({}));
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        server_.setProcessEnvironment(environment);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(u"pulseaudio"_s,
                      {u"-n"_s, u"--daemonize=no"_s, u"--exit-idle-time=-1"_s,
                       u"--use-pid-file=no"_s, u"--disallow-module-loading"_s,
                       u"--log-level=error"_s,
                       u"-Lmodule-native-protocol-unix socket=%1 auth-anonymous=1"_s.arg(socket_),
                       u"-Lmodule-null-sink sink_name=chime"_s});
    }
    ~SoundServer() {
        server_.kill();
        server_.waitForFinished();
    }
    bool ready() {
        return server_.waitForStarted() &&
               QTest::qWaitFor([&] { return QFile::exists(socket_); }, 20000);
    }
    QByteArray address() const { return "unix:" + QFile::encodeName(socket_); }

private:
    TempDir temp_;
    QString socket_;
    QProcess server_;
};

} // namespace

class TestSound : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { qunsetenv("PULSE_SERVER"); }
    void wavIsReadOrRefused_data();
    void wavIsReadOrRefused();
    void chimeIsHeard();
    void noServerMeansNoSound();
    void silentServerHoldsUpOnlyThePlayer();
};

void TestSound::wavIsReadOrRefused_data() {
    QTest::addColumn<QByteArray>("wav");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QByteArray>("samples");

    QFile chime(u":/chime.wav"_s);
    QVERIFY(chime.open(QIODevice::ReadOnly));
    const QByteArray ours = chime.readAll();
    QTest::newRow("the program's chime")
        << ours << 8 << 1 << 22050 << ours.right(ours.size() - 44);
    QTest::newRow("16-bit stereo") << riff({{"fmt ", fmt(1, 2, 44100, 16)}, {"data", "abcd"}})
                                   << 16 << 2 << 44100 << QByteArray("abcd");
    // An odd-sized chunk is padded, and the data after it found all the same.
    QTest::newRow("odd chunk before the data")
        << riff({{"fmt ", fmt(1, 1, 8000, 8)}, {"LIST", "odd"}, {"data", "xy"}})
        << 8 << 1 << 8000 << QByteArray("xy");

    const QByteArray none;
    QTest::newRow("not RIFF") << QByteArray("MThd and more bytes") << 0 << 0 << 0 << none;
    QTest::newRow("empty") << QByteArray() << 0 << 0 << 0 << none;
    QTest::newRow("float samples")
        << riff({{"fmt ", fmt(3, 1, 8000, 32)}, {"data", "abcd"}}) << 0 << 0 << 0 << none;
    QTest::newRow("24-bit") << riff({{"fmt ", fmt(1, 1, 8000, 24)}, {"data", "abc"}}) << 0 << 0
                            << 0 << none;
    QTest::newRow("no data") << riff({{"fmt ", fmt(1, 1, 8000, 8)}}) << 0 << 0 << 0 << none;
    QTest::newRow("no channels")
        << riff({{"fmt ", fmt(1, 0, 8000, 8)}, {"data", "ab"}}) << 0 << 0 << 0 << none;
    QByteArray cut = riff({{"fmt ", fmt(1, 1, 8000, 8)}, {"data", "abcdefgh"}});
    cut.chop(4);
    QTest::newRow("data cut short") << cut << 0 << 0 << 0 << none;
}

void TestSound::wavIsReadOrRefused() {
    QFETCH(QByteArray, wav);
    QFETCH(QByteArray, samples);
    const WavSound sound = readWav(wav);
    QCOMPARE(sound.samples, samples);
    if (samples.isEmpty())
        return;
    QTEST(sound.bits, "bits");
    QTEST(sound.channels, "channels");
    QTEST(sound.rate, "rate");
}

void TestSound::chimeIsHeard() {
    SoundServer server;
    QVERIFY(server.ready());
    qputenv("PULSE_SERVER", server.address());

    // Listening on the sink's monitor from before the chime.
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 22050, 1};
    int error = 0;
    pa_simple* recorder = pa_simple_new(nullptr, "tst_sound", PA_STREAM_RECORD, "chime.monitor",
                                        "listen", &spec, nullptr, nullptr, &error);
    QVERIFY2(recorder, pa_strerror(error));
    auto closeRecorder = qScopeGuard([&] { pa_simple_free(recorder); });

    const std::unique_ptr<Chime> chime = makeSystemChime();
    chime->play();
    // It returns at once; the player says soon after that the server took the sound.
    QTRY_VERIFY(chime->sounds());
    // Asked again while it sounds, it is the same chime.
    chime->play();
    QVERIFY(chime->sounds());

    QByteArray heard(spec.rate * 2, '\0'); // a second
    QVERIFY2(pa_simple_read(recorder, heard.data(), size_t(heard.size()), &error) == 0,
             pa_strerror(error));
    int loudest = 0;
    for (qsizetype i = 0; i + 1 < heard.size(); i += 2)
        loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(heard.constData() + i))));
    // The chime peaks near full scale; silence, or a stream that never started, is 0.
    QVERIFY2(loudest > 8000, qPrintable(u"loudest sample %1"_s.arg(loudest)));
}

void TestSound::noServerMeansNoSound() {
    TempDir temp;
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(temp.path(u"nobody-here"_s)));
    const std::unique_ptr<Chime> chime = makeSystemChime();
    chime->play();
    // So the notification service is not told to keep its own sound back.
    QTest::qWait(500);
    QVERIFY(!chime->sounds());
}

void TestSound::silentServerHoldsUpOnlyThePlayer() {
    // A server that takes the connection and never answers, as a stuck one does.
    TempDir temp;
    QLocalServer server;
    QVERIFY(server.listen(temp.path(u"stuck"_s)));
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(server.fullServerName()));
    const std::unique_ptr<Chime> chime = makeSystemChime();
    chime->play();
    QVERIFY(!chime->sounds());
    // The next arrival does not wait on it either, and dropping the chime ends the player.
    chime->play();
    QVERIFY(!chime->sounds());
}

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
