/*
 * Puts the answers of the server version check into words, taking each from a numbered label in
 * the given language. The version or error goes in as a format argument, and only a failure has
 * the error icon and a fixed caption.
 */
#include "console/ui/rules/serverversioncheck.h"

#include "commonlib/labeltext.h"
#include "console/ui/labels/labeltable.h"

CDialogMessage CServerVersionCheck::EmptyServerMessage(WORD language, const std::string& applicationName) {
  return {GetLabelText(language, 0, 842), applicationName, CDialogMessage::None};
}

CDialogMessage CServerVersionCheck::VersionMessage(WORD language, const std::string& applicationName,
                                                   const std::string& version) {
  return {FormatLabelText(language, 0, 844, version.c_str()), applicationName, CDialogMessage::None};
}

CDialogMessage CServerVersionCheck::FailureMessage(WORD language, const std::string& error) {
  return {FormatLabelText(language, 0, 843, error.c_str()), "Harbix", CDialogMessage::Error};
}
