#pragma once

// Hands the writing page's maker to the home page (ShellPages::MyWrite): the home page's
// writing page then shows the signed-in user's books beside the writing statistics.
// Called once at start-up, before the first main window is built.
void registerBookshelf();
