/*
 * Builds the dialogs' adapter over CanvasController here, where the includes supply the types its
 * forwarding calls use.
 */
#include "shell/controllerdialogcanvas.h"

#include "controller/canvascontroller.h"
#include "engine/sketchpainter.h"
#include "layers/layeredpainter.h"

std::unique_ptr<DialogCanvas> makeDialogCanvas(CanvasController* controller)
{
    return std::make_unique<ControllerDialogCanvas<CanvasController>>(controller);
}
