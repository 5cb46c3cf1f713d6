#pragma once

#include <string>

namespace sharetest {

// The log line of reconnect attempt n.
inline std::string ReconnectLine(int attempt)
{
    return "傳輸發生錯誤,重新測試 " + std::to_string(attempt) + " 次";
}

} // namespace sharetest
