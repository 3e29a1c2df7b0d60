// Without a display a HUD draws nothing: it keeps only its state.
#include "channel/TMRProgressHUDWidgets.h"

namespace tolvan {

std::unique_ptr<TMRProgressHUD::Widgets> TMRProgressHUD::Widgets::make() { return nullptr; }

} // namespace tolvan
