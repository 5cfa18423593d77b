#pragma once

// Hands the messages page's maker to the home page (ShellPages::MyMessage): the home page
// then shows the signed-in user's conversations, fed by the push channel. Called once at
// start-up, before the first main window is built.
void registerMessagePage();
