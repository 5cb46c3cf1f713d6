#pragma once

#include "res/resource_ids.h"

#include <QString>

// The one way a window, control or command gets its objectName: its id as the resource
// tables write it ("182", "1030", "IDOK"), so tests find every widget by its id.
namespace res {

inline QString objectName(int id)
{
    return QString::number(id);
}

inline QString objectName(ControlId id)
{
    return id.symbol ? QString::fromLatin1(id.symbol) : objectName(id.number);
}

} // namespace res
