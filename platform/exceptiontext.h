#pragma once
// The text of an exception as the program's error boxes show it.
#include <QString>
#include <exception>

namespace platform {

QString exceptionText(const std::exception &error);

}  // namespace platform
