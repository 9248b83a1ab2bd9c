/*
 * Takes what() as UTF-8, except for bad_alloc, whose what() differs between libraries.
 */
#include "exceptiontext.h"

#include <new>

namespace platform {

QString exceptionText(const std::exception &error)
{
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("Out of memory");
    return QString::fromUtf8(error.what());
}

}  // namespace platform
