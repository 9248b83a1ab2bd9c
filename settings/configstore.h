#pragma once
// Ties the settings record `Konfig` to the registry store: defaults and first creation
// or reset of the entry, loading with the version check, saving at exit. The main window
// forwards its InitConfig, LoadConfig and SaveConfig to these; their message boxes are
// owned by `owner`, titled "Sorvane MP3", with an OK button.
//
// Read and write failures of the store (platform::RegistryError, naming the value) are
// not caught here: they leave these functions with the fields read so far kept.
#include <QObject>
#include <QString>

namespace settings {

// The entry's key below HKEY_CURRENT_USER.
extern const QString ConfigKey;

// Sets the defaults of the settings table (the flags false, ExistAction 0, Bitrate 160,
// both directories `programDir` with a trailing "/"), creates the entry when it is
// missing and rewrites it with the defaults when its "Version" is "0.0".
void InitConfig(QObject *owner, const QString &programDir);

// Reads the entry into `Konfig` row by row of the settings table, warning first when its
// version is not ConfigVersion. False, with `Konfig` unchanged and no box, only when the
// key cannot be opened. The optional rows, "Threads" (0 to MaxThreads), "Vbr" (-1 to 9)
// and "InfoFrame" (0 or 1), which older entries lack, read as their defaults without a
// message when missing or out of range.
bool LoadConfig(QObject *owner);

// Writes "Version", then the rows of the settings table in its order: the eight original
// values, then "Threads", "Vbr" and "InfoFrame". False, after the box "Error saving
// configuration data.", when the key cannot be opened or created.
bool SaveConfig(QObject *owner);

// The start-up sequence of the main window's creation: InitConfig, then LoadConfig, and
// the box "Error loading configuration data." when that returns false.
void StartConfig(QObject *owner, const QString &programDir);

}  // namespace settings
