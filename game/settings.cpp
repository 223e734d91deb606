#include "form1.h"

#include <limits>

namespace {
// Tick item `index` of a group, the others unticked. A stored index outside its
// group, or negative, takes the group's default.
template <std::size_t N>
std::int16_t tickOne(MenuItem (&group)[N], int index, int fallback)
{
    if (index < 0 || index >= int(N))
        index = fallback;
    for (auto& item : group)
        item.checked = false;
    group[index].checked = true;
    return static_cast<std::int16_t>(index);
}

std::int16_t narrow(int v)
{
    return v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max()
               ? std::int16_t(-1)
               : static_cast<std::int16_t>(v);
}
} // namespace

void Form1::chooseCursor(std::int16_t index)
{
    index = tickOne(mnuK, index, 0);
    pointer = static_cast<PointerShape>(index);
    writeSetting(QStringLiteral("Cursor"), QString::number(index));
}

void Form1::chooseSound(std::int16_t index)
{
    index = tickOne(mnuSound, index, 1);
    useWavSound = mnuSound[1].checked ? True16 : False16;
    writeSetting(QStringLiteral("Sound"), QString::number(index));
}

void Form1::chooseCircleCount(std::int16_t index)
{
    static constexpr std::int16_t counts[4] = {200, 350, 500, 1000};
    index = tickOne(mnuCircleNum, index, 2);
    failCircleCount = counts[index];
    writeSetting(QStringLiteral("Circle"), QString::number(index));
}

void Form1::chooseCountSpeed(std::int16_t index)
{
    static constexpr std::int16_t speeds[4] = {18, 24, 30, 40};
    index = tickOne(mnuCS, index, 2);
    countSpeed = speeds[index];
    writeSetting(QStringLiteral("CountSpeed"), QString::number(index));
}

void Form1::restoreSettings()
{
    const QString& section = SettingsSection;
    chooseCursor(narrow(profile_.readInt(section, QStringLiteral("Cursor"), 0, iniPath)));
    chooseSound(narrow(profile_.readInt(section, QStringLiteral("Sound"), 1, iniPath)));
    chooseCircleCount(narrow(profile_.readInt(section, QStringLiteral("Circle"), 2, iniPath)));
    chooseCountSpeed(narrow(profile_.readInt(section, QStringLiteral("CountSpeed"), 2, iniPath)));
}
