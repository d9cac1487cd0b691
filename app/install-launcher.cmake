# Writes velnor.desktop into the installed program folder, its Exec naming the
# installed program by the Desktop Entry quoting rules, whatever the folder holds.
set(dir "${CMAKE_INSTALL_PREFIX}")
set(path "${dir}/velnor")
# Inside double quotes: \ " ` $ take a backslash; then the string rules double
# every backslash; % is a field code unless doubled.
string(REPLACE "\\" "\\\\\\\\" path "${path}")
foreach(c "\"" "`" "$")
    string(REPLACE "${c}" "\\\\${c}" path "${path}")
endforeach()
string(REPLACE "%" "%%" path "${path}")
set(icon "${dir}/icons/velnor-32.png")
string(REPLACE "\\" "\\\\" icon "${icon}")
file(WRITE "$ENV{DESTDIR}${dir}/velnor.desktop"
"[Desktop Entry]
Type=Application
Name=Velnor Client
GenericName=Dynamic DNS client
Comment=Keeps a dynamic DNS name up to date
Exec=\"${path}\"
Icon=${icon}
Terminal=false
Categories=Network;
StartupWMClass=velnor
")
message(STATUS "Installing: $ENV{DESTDIR}${dir}/velnor.desktop")
