#pragma once

#include "transfer/engine_texts.h"

#include <string>

namespace sharetest {

// The log line of reconnect attempt n.
inline std::string ReconnectLine(int attempt)
{
    return texts::Retrying(attempt);
}

} // namespace sharetest
