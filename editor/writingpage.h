#pragma once

// Hands the writing page's maker to the main window (ShellPages::setWritingPage): each
// open book's tab then shows an EditPage of the book. Called once at start-up, before the
// first main window is built.
void registerWritingPage();
