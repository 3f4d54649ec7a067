#pragma once

namespace geo {

// Qt's own texts (the buttons of the file dialogs, of the boxes' standard
// buttons) in Romanian, from the translations Qt installs (Debian:
// qt6-translations-l10n). False when they are not installed: the program
// then shows Qt's English texts.
bool LoadQtTranslations();

}  // namespace geo

class QFileDialog;

namespace geo {

// The dialog's own labels and buttons in Romanian, whatever Qt's
// translations hold ("Deschide"/"Salveaza", "Renunta", ...).
void RomanianLabels(QFileDialog* dialog);

}  // namespace geo
