# fish completion for kinetor: subcommands, their options, and for operands
# the files a subcommand reads (by extension, in any letter case) and folders.

# The folders, and the files with one of the extensions given, that start
# with the token being completed.
function __kinetor_files
    set -l token (commandline -ct)
    for candidate in $token*
        if test -d $candidate
            echo $candidate/
        else if string match -qri -- '\.('(string join '|' $argv)')$' $candidate
            echo $candidate
        end
    end
end

set -l commands compile info import export play watch
complete -c kinetor -f

complete -c kinetor -n "not __fish_seen_subcommand_from $commands help" -a compile -d 'Compile scripts into KX files'
complete -c kinetor -n "not __fish_seen_subcommand_from $commands help" -a info -d 'Show what KX files hold'
complete -c kinetor -n "not __fish_seen_subcommand_from $commands help" -a import -d 'Make a screen file or a whole animation from images'
complete -c kinetor -n "not __fish_seen_subcommand_from $commands help" -a export -d 'Write the screens as PNG images'
complete -c kinetor -n "not __fish_seen_subcommand_from $commands help" -a play -d 'Play KX animations in the terminal'
complete -c kinetor -n "not __fish_seen_subcommand_from $commands help" -a watch -d 'Compile scripts again on every change'
complete -c kinetor -n "not __fish_seen_subcommand_from $commands help" -a help -d 'Show the usage of a command'
complete -c kinetor -n "__fish_seen_subcommand_from help; and not __fish_seen_subcommand_from $commands" -a "$commands"
complete -c kinetor -n "not __fish_seen_subcommand_from $commands" -l help -d 'Show the usage of every command'
complete -c kinetor -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version and the build type'

complete -c kinetor -n "__fish_seen_subcommand_from compile" -l lang -x -a 'en it' -d 'Language of the messages'
complete -c kinetor -n "__fish_seen_subcommand_from compile" -l author -x -d 'Author written into the KX files'
complete -c kinetor -n "__fish_seen_subcommand_from compile" -l color -x -a 'auto always never' -d 'When to colour the diagnostics'
complete -c kinetor -n "__fish_seen_subcommand_from compile" -s o -l output -r -F -d 'Write the KX file there'
complete -c kinetor -n "__fish_seen_subcommand_from compile" -l deps -r -F -d 'Also write a Make rule naming the files read'
complete -c kinetor -n "__fish_seen_subcommand_from compile" -l werror -d 'Make every warning an error'
complete -c kinetor -n "__fish_seen_subcommand_from compile" -l help -d 'Show the usage'
complete -c kinetor -n "__fish_seen_subcommand_from compile" -a '(__kinetor_files kxs)'

complete -c kinetor -n "__fish_seen_subcommand_from watch" -l lang -x -a 'en it' -d 'Language of the messages'
complete -c kinetor -n "__fish_seen_subcommand_from watch" -l author -x -d 'Author written into the KX files'
complete -c kinetor -n "__fish_seen_subcommand_from watch" -l color -x -a 'auto always never' -d 'When to colour the diagnostics'
complete -c kinetor -n "__fish_seen_subcommand_from watch" -l werror -d 'Make every warning an error'
complete -c kinetor -n "__fish_seen_subcommand_from watch" -l deps -r -F -d 'Also write a Make rule naming the files read'
complete -c kinetor -n "__fish_seen_subcommand_from watch" -l play -d 'Play the latest sound compile in the terminal'
complete -c kinetor -n "__fish_seen_subcommand_from watch" -l help -d 'Show the usage'
complete -c kinetor -n "__fish_seen_subcommand_from watch" -a '(__kinetor_files kxs)'

complete -c kinetor -n "__fish_seen_subcommand_from info" -l json -d 'One JSON object a line for each file'
complete -c kinetor -n "__fish_seen_subcommand_from info" -l brief -d 'Only the head and the size'
complete -c kinetor -n "__fish_seen_subcommand_from info" -l timeline -d 'Also how each file plays'
complete -c kinetor -n "__fish_seen_subcommand_from info" -l fps -r -d 'The duration also at N frames a second'
complete -c kinetor -n "__fish_seen_subcommand_from info" -l tick -r -d 'The duration also at MS ms a tick'
complete -c kinetor -n "__fish_seen_subcommand_from info" -l help -d 'Show the usage'
complete -c kinetor -n "__fish_seen_subcommand_from info" -a '(__kinetor_files kx)'

complete -c kinetor -n "__fish_seen_subcommand_from import" -s o -l output -r -F -d 'The screen file or script to write'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l format -x -a 'large medium small' -d 'The layout of the screens'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l palette -r -F -d 'Put every image onto this palette'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l dither -x -a 'none ordered diffusion' -d 'How colours are mixed when reduced'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l fps -x -d 'Frames a second of the play'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l tick -x -d 'Milliseconds a tick of D'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l delay -x -d 'Milliseconds each PNG image is shown'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l resize -d 'Fit images of another size'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l sheet -x -d 'Cut each image into a grid, COLSxROWS'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l cell -x -d 'Cut each image into cells of WxH'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l frames -x -d 'Take only the images A to B'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l sheet-data -r -F -d 'Cut where this JSON says'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l title -x -d 'The animation title'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l jobs -x -d 'Map the images on N threads'
complete -c kinetor -n "__fish_seen_subcommand_from import" -s q -l quiet -d 'Say nothing on standard output'
complete -c kinetor -n "__fish_seen_subcommand_from import" -l help -d 'Show the usage'
complete -c kinetor -n "__fish_seen_subcommand_from import" -a '(__kinetor_files png gif)'

complete -c kinetor -n "__fish_seen_subcommand_from export" -l script -d 'Also write a script that compiles back'
complete -c kinetor -n "__fish_seen_subcommand_from export" -l palette -d 'Also write the palette as a GIMP palette'
complete -c kinetor -n "__fish_seen_subcommand_from export" -l gif -d 'Play the KX file into a GIF'
complete -c kinetor -n "__fish_seen_subcommand_from export" -l frames -d 'Play the KX file into PNGs and an ffmpeg list'
complete -c kinetor -n "__fish_seen_subcommand_from export" -l fps -r -d 'Frames a second'
complete -c kinetor -n "__fish_seen_subcommand_from export" -l tick -r -d 'Milliseconds a tick of D'
complete -c kinetor -n "__fish_seen_subcommand_from export" -l scale -r -d 'Each pixel as N x N pixels'
complete -c kinetor -n "__fish_seen_subcommand_from export" -l loop -d 'The GIF loops for ever'
complete -c kinetor -n "__fish_seen_subcommand_from export" -l max-frames -r -d 'Refuse a timeline of more frames'
complete -c kinetor -n "__fish_seen_subcommand_from export" -s o -l output -r -F -d 'The GIF, or the frames folder, of one KX file'
complete -c kinetor -n "__fish_seen_subcommand_from export" -l jobs -r -d 'Encode on N threads'
complete -c kinetor -n "__fish_seen_subcommand_from export" -s q -l quiet -d 'Say nothing on standard output'
complete -c kinetor -n "__fish_seen_subcommand_from export" -l help -d 'Show the usage'
complete -c kinetor -n "__fish_seen_subcommand_from export" -a '(__kinetor_files kx sci)'

complete -c kinetor -n "__fish_seen_subcommand_from play" -l fps -x -d 'Frames a second'
complete -c kinetor -n "__fish_seen_subcommand_from play" -l tick -x -d 'The tick of D in milliseconds'
complete -c kinetor -n "__fish_seen_subcommand_from play" -l loop -d 'Play each file again when it ends'
complete -c kinetor -n "__fish_seen_subcommand_from play" -l exit-at-end -d 'Go on at the end without a key'
complete -c kinetor -n "__fish_seen_subcommand_from play" -l graphics -x -a 'auto symbols sixel kitty' -d 'How pictures are drawn'
complete -c kinetor -n "__fish_seen_subcommand_from play" -l scale -x -a 'fit' -d 'Fit the terminal, or N pixels an image pixel'
complete -c kinetor -n "__fish_seen_subcommand_from play" -l frame -x -d 'Print the Nth frame shown and exit'
complete -c kinetor -n "__fish_seen_subcommand_from play" -l help -d 'Show the usage'
complete -c kinetor -n "__fish_seen_subcommand_from play" -a '(__kinetor_files kx kxs)'
