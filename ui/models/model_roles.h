#pragma once

#include <Qt>

#include <cstdint>

// Roles the job list and log models offer beyond Qt's own. The models link Qt Core only,
// so they hand out resource ids and plain RGB values; the views turn them into icons
// (":/icons/<id>") and brushes.
namespace model_roles {

inline constexpr int IconId = Qt::UserRole + 1;        // int resource id, or no value
inline constexpr int ForegroundRgb = Qt::UserRole + 2; // uint 0xRRGGBB
inline constexpr int BackgroundRgb = Qt::UserRole + 3; // uint 0xRRGGBB
inline constexpr int LogKindRole = Qt::UserRole + 4;   // int LogKind of a log line
inline constexpr int JobState = Qt::UserRole + 5;      // int JobState of a job row

} // namespace model_roles

constexpr std::uint32_t rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return (red << 16) | (green << 8) | blue;
}
