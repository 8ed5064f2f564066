#include "HW/ModuleReport.h"

#include <cctype>

#include "HW/ModuleTypes.h"

namespace Zelo::Vemo::HW
{

namespace
{
constexpr size_t goneSize = 6;
constexpr size_t presentSize = 14;
constexpr int firstCode = 21;
constexpr int lastCode = 26;

int twoDigits (const uint8_t* at)
{
    return 10 * (at[0] - '0') + (at[1] - '0');
}

bool hasPrefix (const uint8_t* text)
{
    return std::toupper (text[0]) == 'I' && std::toupper (text[1]) == 'F' && std::toupper (text[2]) == 'O';
}
} // namespace

ModuleReport parseModuleReport (const uint8_t* text, size_t size)
{
    ModuleReport report;
    if (text == nullptr || size <= 3 || ! hasPrefix (text))
        return report;

    // A four-character text has only the code's first digit; it can only be a
    // report when that digit fits the codes 21..26.
    if (size == 4)
    {
        if (text[3] == '2')
            report.kind = ModuleReport::Kind::tooShort;
        return report;
    }

    const int code = twoDigits (text + 3);
    if (code < firstCode || code > lastCode)
        return report;
    report.position = code - 20;

    if (size < goneSize)
    {
        report.kind = ModuleReport::Kind::tooShort;
        return report;
    }
    if (size == goneSize)
    {
        report.kind = ModuleReport::Kind::disappeared;
        return report;
    }
    if (size != presentSize)
    {
        report.kind = ModuleReport::Kind::wrongSize;
        return report;
    }

    report.type = twoDigits (text + 6);
    report.firstValue = twoDigits (text + 8);
    report.colour = twoDigits (text + 10);
    report.secondValue = twoDigits (text + 12);

    if (report.type < Data::firstModuleValue || report.type > Data::lastModuleValue)
        report.kind = ModuleReport::Kind::invalidType;
    else if (report.colour < Data::firstModuleColorValue || report.colour > Data::lastModuleColorValue)
        report.kind = ModuleReport::Kind::invalidColour;
    else
        report.kind = ModuleReport::Kind::appeared;
    return report;
}

} // namespace Zelo::Vemo::HW
