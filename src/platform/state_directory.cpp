/*
 * Puts the tool's folder under the state home; empty stays empty.
 */
#include "platform/state_directory.h"

#include "platform/user_dirs.h"

std::string StateDirectory()
{
    const std::string strState = UserStateHome();
    return strState.empty() ? std::string() : strState + "/forgekit";
}
