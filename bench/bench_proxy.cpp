// What asking for the proxy costs at each poll: the environment's variables as tavik reads them,
// and the platform's answer (libproxy on Linux) when none is set, asked anew or kept from the
// poll before.
//     build/bench/bench_proxy
#include "presence/systemproxies.h"

#include <QCoreApplication>
#include <QUrl>

#include <benchmark/benchmark.h>

namespace {

void clearVariables() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

void ask(benchmark::State& state, bool anew = false) {
    SystemProxies proxies;
    const QNetworkProxyQuery query(QUrl(QStringLiteral("http://chat.example.net/chat/index.html")));
    for (auto _ : state) {
        if (anew)
            proxies.forget();
        QList<QNetworkProxy> answer = proxies.queryProxy(query);
        benchmark::DoNotOptimize(answer);
    }
}

void environmentProxy(benchmark::State& state) {
    clearVariables();
    qputenv("http_proxy", "proxy.example.net:3128");
    qputenv("no_proxy", "localhost,127.0.0.0/8,.intranet.example.net,10.0.0.0/8");
    ask(state);
    clearVariables();
}
BENCHMARK(environmentProxy);

void platformProxy(benchmark::State& state) {
    clearVariables();
    ask(state, true);
}
BENCHMARK(platformProxy);

void keptPlatformProxy(benchmark::State& state) {
    clearVariables();
    ask(state);
}
BENCHMARK(keptPlatformProxy);

} // namespace

int main(int argc, char** argv) {
    // libproxy is asked through Qt, which wants an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
