/*
 * Builds the two dialog scenes for a notebook leaving the application. Each scene gives a picture
 * name, a size and a builder that wraps a dialog from the notebook views in dialogPage. Neither
 * scene has a step after it is built.
 */
#include "Screenshots/NotebookExportScenes.h"

#include "Korvane/notebooks/views/NotebookExportButtons.h"
#include "Korvane/notebooks/views/NotebookLinks.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

std::vector<Scene> notebookExportScenes() {
    return {
        {"notebook-export-failed",
         QSize(620, 160),
         [](SceneContext&) -> std::unique_ptr<QWidget> {
             // The same path fills the alert's path field and is put into its message.
             const QString path = QStringLiteral("/home/alex/Documents/Shared/Deploy.markdown");
             return dialogPage(NotebookExportButtons::failureAlert(
                 {path,
                  QStringLiteral("Cannot create a file beside “%1”: Permission denied.").arg(path)},
                 nullptr));
         },
         {}},
        {"notebook-link-confirm",
         QSize(440, 150),
         [](SceneContext&) -> std::unique_ptr<QWidget> {
             return dialogPage(NotebookLinks::confirmationBox(
                 QUrl(QStringLiteral("file:///etc/passwd")), nullptr));
         },
         {}},
    };
}

}  // namespace korvane::screenshots
