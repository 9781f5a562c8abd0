// Resource ids of the menu program: its icon and the pictures of Reboot and "More...".
#pragma once

#define IDI_APPLICATIONS 1
#define IDI_REBOOT 101
#define IDI_MORE 102
