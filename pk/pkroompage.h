#pragma once

// Hands the PK rooms page's maker to the home page (ShellPages::PkRoom): the home page's
// fourth page then lists the rooms beside the connection panel. Called once at start-up,
// before the first main window is built.
void registerPkRoom();
