#pragma once

// Hands the home page its user panel (UserMsgWidget) and its rankings page
// (ShellPages::UserRank). Called once at start-up, before the first main window is built.
void registerUserPages();
