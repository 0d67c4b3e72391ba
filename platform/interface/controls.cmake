# Controls, menus, alerts and file panels: sources of platform_interface listed by their owner.
set(INTERFACE_CONTROL_SOURCES)
