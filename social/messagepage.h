#pragma once

#include <functional>

class MessageCentre;

// Hands the messages page's maker to the home page (ShellPages::MyMessage): the home page
// then shows the signed-in user's conversations, those of the message centre that
// centreOfSession gives when the page is made. Called once at start-up, before the first
// main window is built.
void registerMessagePage(const std::function<MessageCentre*()>& centreOfSession);
