#include "modules.h"
#include "timeline_chart.h"

std::unique_ptr<TimelineChart> loadTimelineChart(QWidget* parent, const QString& modules, QString* why)
{
    // A module loaded before is found again, not loaded twice; it stays loaded
    // until the program ends.
    LoadedModule module = loadModule(modules.isEmpty() ? moduleFolder() : modules, QStringLiteral("zorvak-charts"));
    if (auto* make = reinterpret_cast<MakeTimelineChart*>(module.entry(MakeTimelineChartEntry)))
        return std::unique_ptr<TimelineChart>(make(parent));
    if (why)
        *why = module.error;
    return nullptr;
}
