; Inno Setup 6 script of the Brannox VPN installer (UTF-8 with a byte order mark, as Inno reads it):
; a per-machine install of the product folder that "cmake --install" lays out (docs/WINDOWS.md).
; Build with:
;   iscc /DSourceDir=<install prefix> /DAppVersion=<x.y.z> packaging\windows\brannox-vpn.iss
; scripts/installer-compile-check compiles it on the development machine against stand-ins.
#ifndef SourceDir
  #define SourceDir "..\..\out\BrannoxVPN"
#endif
#ifndef AppVersion
  #define AppVersion "1.0.0"
#endif

[Setup]
AppId={{5C0B3E9A-6F2D-4D8B-9A71-2E4B7C1D9F03}
AppName=Brannox VPN
AppVersion={#AppVersion}
AppPublisher=Brannox
VersionInfoVersion={#AppVersion}
DefaultDirName={autopf}\Brannox VPN
DefaultGroupName=Brannox VPN
DisableProgramGroupPage=yes
; Per machine: the client runs elevated and its runtime folder is under ProgramData.
PrivilegesRequired=admin
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
MinVersion=10.0
OutputBaseFilename=BrannoxVPN-Windows-{#AppVersion}-setup
Compression=lzma2
SolidCompression=yes
SetupIconFile=brannox-vpn.ico
UninstallDisplayIcon={app}\brannox-vpn.exe
UninstallDisplayName=Brannox VPN
; The Start-menu shortcut lives in the installing user's Programs folder, where the client's own
; shortcut repair looks for it at every start.
UsedUserAreasWarning=no
; A running client holds brannox-vpn.exe and its sing-box.exe open. It holds these mutexes (the
; first in its own session, the second for every session), so setup and uninstall ask it to be
; closed and wait; closing it stops its sing-box the orderly way.
AppMutex=BrannoxVpnClient,Global\BrannoxVpnClient
; A sing-box left running without its client still holds its file: the Restart Manager offers to
; close it. Nothing is restarted by it: the last page starts the client.
CloseApplications=yes
RestartApplications=no

[Languages]
Name: "russian"; MessagesFile: "compiler:Languages\Russian.isl"

[Files]
Source: "{#SourceDir}\*"; Excludes: "\redist\*"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs
; The Visual C++ runtime an MSVC build needs, installed by its own installer (below); the install
; step of an MSVC build fails without it. A MinGW build has none and needs none.
Source: "{#SourceDir}\redist\vc_redist.x64.exe"; DestDir: "{tmp}"; Flags: deleteafterinstall skipifsourcedoesntexist

[Icons]
Name: "{userprograms}\Brannox VPN"; Filename: "{app}\brannox-vpn.exe"; WorkingDir: "{app}"; IconFilename: "{app}\brannox-vpn.exe"; Comment: "Brannox VPN"

[Run]
; Always run: it installs or updates the runtime and does nothing when a newer one is present
; (an older runtime than the one the program was built with can crash it).
Filename: "{tmp}\vc_redist.x64.exe"; Parameters: "/install /quiet /norestart"; StatusMsg: "Установка среды выполнения Visual C++..."; Flags: waituntilterminated skipifdoesntexist
Filename: "{app}\brannox-vpn.exe"; Description: "Запустить Brannox VPN"; Flags: nowait postinstall skipifsilent shellexec

; Uninstall removes what [Files] and [Icons] installed and what the program made that a reinstall
; does not need: the runtime folder (the generated sing-box configuration with the servers'
; credentials, the PID file), the logs, and the desktop shortcut the client keeps. It keeps what
; must survive a reinstall: the device id (ProgramData\TamselVPN\device.id and
; HKCU\Software\TamselVPN), by which the service knows this PC, and the user's preferences
; (%APPDATA%\Tamsel VPN: the sign-in, protected for that user, and the chosen server).
[UninstallDelete]
Type: filesandordirs; Name: "{commonappdata}\Tamsel VPN"
Type: filesandordirs; Name: "{localappdata}\TamselVPN\logs"
Type: dirifempty; Name: "{localappdata}\TamselVPN"
Type: files; Name: "{userdesktop}\Brannox VPN.lnk"
