/*
 * Puts Qt's standard texts and the file dialogs' labels into Romanian. One function installs Qt's
 * own Romanian catalogue for the whole application. The other sets one dialog's labels directly,
 * whether or not that catalogue was found.
 */
#include "gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace geo {

bool LoadQtTranslations() {
  // Owned by the application, which keeps it for the rest of the run.
  auto* translator = new QTranslator(QCoreApplication::instance());
  // Qt looks for qtbase_ro_RO.qm, then the shorter qtbase_ro, in the translations directory of the
  // Qt in use.
  if (!translator->load(QLocale(QLocale::Romanian, QLocale::Romania), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Not yet installed or parented to anything useful, so the failed translator is deleted here.
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace geo

#include <QFileDialog>

namespace geo {

void RomanianLabels(QFileDialog* dialog) {
  dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Cauta in:"));
  dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Nume fisier:"));
  dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Tip fisier:"));
  // The text is chosen by the accept mode at the time of the call, so the dialog's mode must be
  // set before this is called.
  dialog->setLabelText(QFileDialog::Accept, dialog->acceptMode() == QFileDialog::AcceptSave
                                                ? QStringLiteral("&Salveaza")
                                                : QStringLiteral("&Deschide"));
  dialog->setLabelText(QFileDialog::Reject, QStringLiteral("&Renunta"));
}

}  // namespace geo
