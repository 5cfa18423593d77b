#pragma once

// Hands the bookshelf's maker to the home page (ShellPages::MyWrite): the home page's
// writing page then shows the signed-in user's books. Called once at start-up, before the
// first main window is built.
void registerBookshelf();
