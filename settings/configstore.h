#pragma once
// Ties the settings record `Konfig` to the registry store: defaults and first creation
// or reset of the entry, loading with the version check, saving at exit. The main window
// forwards its InitConfig, LoadConfig and SaveConfig to these; their message boxes are
// owned by `owner`, titled "Sorvane MP3", with an OK button.
//
// Read and write failures of the store (platform::RegistryError, naming the value) are
// not caught here: they leave these functions with the fields read so far kept.
#include "settingstable.h"

#include <QObject>
#include <QString>

namespace settings {

// The entry's key below HKEY_CURRENT_USER.
extern const QString ConfigKey;

// Sets the defaults of the settings table (the flags false, ExistAction 0, Bitrate 160,
// both directories the context's default folder), creates the entry when it is missing
// and rewrites it with the defaults when its "Version" is "0.0". A stored value is never
// changed otherwise.
void InitConfig(QObject *owner, const SettingsContext &context);

// Reads the entry into `Konfig` row by row of the settings table, warning first when its
// version is not ConfigVersion. False, with `Konfig` unchanged and no box, only when the
// key cannot be opened. The optional rows, "Threads" (0 to MaxThreads), "Vbr" (-1 to 9),
// "InfoFrame", "WriteTags", "FileNamePattern" and "OutputBesideInput", which older
// entries lack, read as their defaults without a message when missing or out of range.
bool LoadConfig(QObject *owner);

// Writes "Version", then the rows of the settings table in its order: the eight original
// values, then the optional ones. False, after the box "Error saving
// configuration data.", when the key cannot be opened or created.
bool SaveConfig(QObject *owner);

// The start-up sequence of the main window's creation: InitConfig, then LoadConfig, and
// the box "Error loading configuration data." when that returns false. The defaults come
// from the context of this user unless one is given.
void StartConfig(QObject *owner, const SettingsContext &context = CurrentSettingsContext());

}  // namespace settings
