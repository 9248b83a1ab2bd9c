/*
 * Defines the one settings record and the version string that goes with it.
 */
#include "konfig.h"

TKonfig Konfig;
const QString ConfigVersion = QStringLiteral("1.10");
