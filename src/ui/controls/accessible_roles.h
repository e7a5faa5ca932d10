#pragma once

namespace brannox::ui {

// Tells screen readers what the painted controls are, beyond their names: the snack message is
// an alert (read out when it appears), the status panel a status bar whose name (the status
// title) changes with the state, a server row a radio button that says whether it is the chosen
// one, the connect button unavailable while it is locked, a dialog a dialog. Every control is
// still pressed the usual way. Installed once; later calls do nothing.
void installAccessibleRoles();

} // namespace brannox::ui
