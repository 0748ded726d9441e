// What a chime costs the window's thread: starting the player program, which then plays to a
// sound server (a PulseAudio server of the bench's own, with a null sink, unless PULSE_SERVER
// names one), and with no server at all.
//     build/bench/bench_chime
#include "notify/chime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

void chime(benchmark::State& state) {
    for (auto _ : state) {
        auto chime = makeSystemChime();
        chime->play();
        state.PauseTiming();
        chime.reset(); // waits for the sound to end
        state.ResumeTiming();
    }
}

void soundServer(benchmark::State& state) {
    chime(state);
}
BENCHMARK(soundServer)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

void noSoundServer(benchmark::State& state) {
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/tavik-bench/native");
    chime(state);
    qputenv("PULSE_SERVER", server);
}
BENCHMARK(noSoundServer)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    QProcess server;
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        const QString socket = scratch.filePath(u"native"_s);
        QDir(scratch.path()).mkdir(u"run"_s);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, scratch.path());
        environment.insert(u"XDG_RUNTIME_DIR"_s, scratch.filePath(u"run"_s));
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        server.setProcessEnvironment(environment);
        server.start(u"pulseaudio"_s,
                     {u"-n"_s, u"--daemonize=no"_s, u"--exit-idle-time=-1"_s,
                      u"--use-pid-file=no"_s, u"--log-level=error"_s,
                      u"-Lmodule-native-protocol-unix socket=%1 auth-anonymous=1"_s.arg(socket),
                      u"-Lmodule-null-sink sink_name=bench"_s});
        for (int i = 0; i < 200 && !QFile::exists(socket); ++i)
            QThread::msleep(50);
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.kill();
    server.waitForFinished();
    return 0;
}
