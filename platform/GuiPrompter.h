// Message boxes on screen.
#pragma once

#include "platform/Prompt.h"

#include <QObject>

namespace platform {

// Shows a QMessageBox on the GUI thread, owned by the request's window when it is a widget.
// A call from another thread waits while the GUI thread shows the box.
class GuiPrompter : public QObject, public Prompter {
    Q_OBJECT
public:
    GuiPrompter();
    int Ask(const PromptRequest& request) override;
    // A dialog with the text, a masked field, OK, Skip and Skip All.
    int AskSecret(const PromptRequest& request, QString* secret) override;

private:
    int AskOnGuiThread(const PromptRequest& request);
    int AskSecretOnGuiThread(const PromptRequest& request, QString* secret);
};

} // namespace platform
