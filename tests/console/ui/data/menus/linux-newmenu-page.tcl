namespace eval dev {
 variable newmenu true
}
namespace eval icewm {
 variable desktopiconsduplicate 0
}
namespace eval menu {
 variable layout {firefox.desktop separator menu0}
 namespace eval menu0 {
  variable name Work
  variable layout {desk.desktop rem1.desktop}
 }
}
namespace eval desktop {
 variable apps {desk.desktop firefox.desktop}
}
namespace eval apps {
 namespace eval app1 {
  variable name Firefox
  variable exec {/usr/bin/firefox %U}
  variable file firefox.desktop
  variable categories menu
  variable autostart true
  variable shutdown false
  variable reboot false
  variable alwaysup false
  variable kiosk false
  variable fallback false
 }
 namespace eval app2 {
  variable name Desk
  variable exec {wfica /config/desk.ica}
  variable file desk.desktop
  variable categories menu0
  variable autostart false
  variable shutdown false
  variable reboot false
  variable alwaysup false
  variable kiosk false
  variable fallback false
 }
 namespace eval app3 {
  variable name Office
  variable exec {remmina -c /home/user/.local/share/remmina/office.remmina}
  variable file rem1.desktop
  variable categories menu0
  variable autostart false
  variable shutdown false
  variable reboot false
  variable alwaysup false
  variable kiosk false
  variable fallback false
 }
}
