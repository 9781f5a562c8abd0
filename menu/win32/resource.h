// Resource ids of the menu program: its icon and the Reboot picture.
#pragma once

#define IDI_APPLICATIONS 1
#define IDI_REBOOT 101
