#include "form1.h"

#include <limits>

namespace {
// A stored index outside its group, or negative, takes the group's default.
std::int16_t inGroup(int index, int size, int fallback)
{
    return static_cast<std::int16_t>(index >= 0 && index < size ? index : fallback);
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
    index = inGroup(index, 3, 0);
    for (auto& item : mnuK)
        item.checked = false;
    mnuK[index].checked = true;
    pointer = static_cast<PointerShape>(index);
    host_.setPointer(pointer);
    writeSetting(QStringLiteral("Cursor"), QString::number(index));
}

void Form1::chooseSound(std::int16_t index)
{
    index = inGroup(index, 2, 1);
    mnuSound[1 - index].checked = false;
    mnuSound[index].checked = true;
    useWavSound = mnuSound[1].checked ? True16 : False16;
    writeSetting(QStringLiteral("Sound"), QString::number(index));
}

void Form1::chooseCircleCount(std::int16_t index)
{
    static constexpr std::int16_t counts[4] = {200, 350, 500, 1000};
    index = inGroup(index, 4, 2);
    for (auto& item : mnuCircleNum)
        item.checked = false;
    mnuCircleNum[index].checked = true;
    failCircleCount = counts[index];
    writeSetting(QStringLiteral("Circle"), QString::number(index));
}

void Form1::chooseCountSpeed(std::int16_t index)
{
    static constexpr std::int16_t speeds[4] = {18, 24, 30, 40};
    index = inGroup(index, 4, 2);
    for (auto& item : mnuCS)
        item.checked = false;
    mnuCS[index].checked = true;
    countSpeed = speeds[index];
    writeSetting(QStringLiteral("CountSpeed"), QString::number(index));
}

void Form1::restoreSettings()
{
    const QString section = QStringLiteral("Settei");
    chooseCursor(narrow(profile_.readInt(section, QStringLiteral("Cursor"), 0, iniPath)));
    chooseSound(narrow(profile_.readInt(section, QStringLiteral("Sound"), 1, iniPath)));
    chooseCircleCount(narrow(profile_.readInt(section, QStringLiteral("Circle"), 2, iniPath)));
    chooseCountSpeed(narrow(profile_.readInt(section, QStringLiteral("CountSpeed"), 2, iniPath)));
}
