// The window's texts for rooms that are hard to show, laid out as a poll lays them out: one
// huge name in the friends list and in the summary. Run offscreen.
#include "ui/fittext.h"
#include "ui/summarylabel.h"

#include <QApplication>
#include <QFont>

#include <benchmark/benchmark.h>

namespace {

QFont windowFont(int pixels, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A friends list row of a name of the given length.
void friendsRowOfHugeName(benchmark::State& state) {
    const QString name(state.range(0), u'a');
    const QFontMetrics metrics(windowFont(15, true));
    for (auto _ : state)
        benchmark::DoNotOptimize(FitText::line(name, metrics, 201));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(friendsRowOfHugeName)->Arg(1000)->Arg(2000000)->Arg(4000000)->Unit(benchmark::kMicrosecond);

// The summary of a room whose first name has the given length; the room differs at each poll.
void summaryOfHugeName(benchmark::State& state) {
    SummaryLabel label;
    label.resize(233, 177);
    QFont font = windowFont(11, false);
    font.setPointSize(6);
    label.setFont(font);
    const QString name(state.range(0), u'a');
    int poll = 0;
    for (auto _ : state) {
        const QString list = name + u" | bob" + QString::number(++poll);
        benchmark::DoNotOptimize(label.showSummary(QStringLiteral("Online now:  2 people"), list,
                                                   QStringLiteral("21:04:17 09.12.2003")));
    }
}
BENCHMARK(summaryOfHugeName)->Arg(1000)->Arg(2000000)->Arg(4000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
