// A plain message for the player (OK only): a refusal or a failure told as it stands, without the
// script position an error box adds while a script runs.
#pragma once

// Shows the CP932 message in a message box titled `title` through the installed presenter (logged
// without one); returns the presenter's answer.
int ShowNoticeBox(const char* message, const char* title);
